/*
 * Collects facts about the system, hardware, screens and graphics into one profile and turns them
 * into key and value texts. systemProfile() runs the four gather steps on a fresh object, each
 * filling its own fields. texts() is the common source of both outputs, so a field added there
 * reaches JSONDictionary() and stringValue() alike, in the same order.
 */
#include "update/ZQUpdateSystemProfile.h"

#include "platform/core/Format.h"
#include "platform/core/SystemInfo.h"
#include "platform/ui/ScreenList.h"

using platform::SystemInfo;

ZQUpdateSystemProfile
ZQUpdateSystemProfile::systemProfile(const platform::DisplayAdapterList& displayAdapters)
{
    ZQUpdateSystemProfile profile;
    profile.gatherOperatingSystem();
    profile.gatherProcessorAndMemory();
    profile.gatherScreens();
    profile.gatherGraphics(displayAdapters);
    return profile;
}

void ZQUpdateSystemProfile::gatherOperatingSystem()
{
    m_OSVersion = SystemInfo::operatingSystemVersionText();
    m_OSBuild = SystemInfo::operatingSystemBuildText();
    // With no preferred language, m_language is left untouched.
    const QStringList languages = SystemInfo::preferredLanguages();
    if (!languages.isEmpty())
        m_language = languages.front();
}

void ZQUpdateSystemProfile::gatherProcessorAndMemory()
{
    m_machineName = SystemInfo::machineName();
    m_machineModel = SystemInfo::machineModel();
    m_is64bit = SystemInfo::is64BitCapable();
    m_CPUType = SystemInfo::cpuBrandString();
    m_CPUCount = SystemInfo::cpuCount();
    m_CPUSpeed = SystemInfo::cpuSpeedMegahertz();
    m_RAM = SystemInfo::physicalMemoryMegabytes();
}

void ZQUpdateSystemProfile::gatherScreens()
{
    const std::vector<platform::ScreenList::Screen> screens = platform::ScreenList::screens();
    QString text;
    for (const platform::ScreenList::Screen& screen : screens) {
        // The separator is empty before the first screen, so two screens read {1920, 1080} (1.0),
        // {2560, 1440} (2.0).
        const QString separator = text.isEmpty() ? QString() : QStringLiteral(", ");
        text += platform::format(QStringLiteral("%@{%d, %d} (%.1f)"), separator, screen.width, screen.height,
                                 screen.scaleFactor);
    }
    m_numberOfDisplays = screens.size();
    m_resolutions = text;
}

// The model of the last adapter wins, while memory is summed over the adapters that report it. The
// sum adds to the existing m_VRAM, so a second call on the same profile would count the memory
// twice.
void ZQUpdateSystemProfile::gatherGraphics(const platform::DisplayAdapterList& displayAdapters)
{
    constexpr quint64 bytesPerMegabyte = 1024 * 1024;
    for (const platform::DisplayAdapterList::Adapter& adapter : displayAdapters.adapters()) {
        m_GPUType = adapter.model;
        // The division comes before the addition, so each adapter is rounded down by itself: two
        // of 1.5 MB add 2, not 3.
        if (adapter.videoMemoryBytes)
            m_VRAM += *adapter.videoMemoryBytes / bytesPerMegabyte;
    }
}

// Fixed at compile time by the target architecture, so a given binary gives the same answer on
// each run.
bool ZQUpdateSystemProfile::isAppleSilicon()
{
#if defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

std::optional<QString> ZQUpdateSystemProfile::CPUBrandString()
{
    return SystemInfo::cpuBrandString();
}

// Matching is case-sensitive and the first family in list order wins. "Intel(R) Core(TM) i7-8700"
// gives i7, "Apple M1" gives M1, and a missing text gives Unknown.
QString ZQUpdateSystemProfile::CPUFamily(const std::optional<QString>& processorText)
{
    const QString text = processorText.value_or(QString());
    if (text.contains(QStringLiteral("Intel"))) {
        const QStringList families{QStringLiteral("Core Duo"), QStringLiteral("Core 2 Duo"),
                                   QStringLiteral("i3"),       QStringLiteral("i5"),
                                   QStringLiteral("i7"),       QStringLiteral("i9"),
                                   QStringLiteral("Xeon")};
        for (const QString& family : families) {
            if (text.contains(family))
                return family;
        }
        return QStringLiteral("Unknown");
    }
    if (text.startsWith(QStringLiteral("Apple ")))
        return text.mid(6);
    return QStringLiteral("Unknown");
}

QList<std::pair<QString, std::optional<QString>>> ZQUpdateSystemProfile::texts() const
{
    // A number always counts as present, so a count of 0 is listed as 0 instead of being left out.
    const auto number = [](quint64 value) { return std::optional<QString>(QString::number(value)); };
    return {
        {QStringLiteral("OSVersion"), m_OSVersion},
        {QStringLiteral("OSBuild"), m_OSBuild},
        {QStringLiteral("machineName"), m_machineName},
        {QStringLiteral("machineModel"), m_machineModel},
        {QStringLiteral("is64bit"), m_is64bit ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("CPUType"), m_CPUType},
        {QStringLiteral("CPUCount"), number(m_CPUCount)},
        {QStringLiteral("CPUSpeed"), number(m_CPUSpeed)},
        {QStringLiteral("RAM"), number(m_RAM)},
        {QStringLiteral("GPUType"), m_GPUType},
        {QStringLiteral("VRAM"), number(m_VRAM)},
        {QStringLiteral("numberOfDisplays"), number(m_numberOfDisplays)},
        {QStringLiteral("resolutions"), m_resolutions},
        {QStringLiteral("language"), m_language},
    };
}

// Leaves out keys without a value; an empty but present text stays.
QList<std::pair<QString, QString>> ZQUpdateSystemProfile::JSONDictionary() const
{
    QList<std::pair<QString, QString>> dictionary;
    for (const auto& [key, value] : texts()) {
        if (value)
            dictionary.append({key, *value});
    }
    return dictionary;
}

// Unlike JSONDictionary(), keeps keys without a value and writes them as (null), so each key has
// its line.
QString ZQUpdateSystemProfile::stringValue() const
{
    QString text;
    for (const auto& [key, value] : texts())
        text += platform::format(QStringLiteral("%@ = %@\n"), key, value.value_or(QStringLiteral("(null)")));
    return text;
}
