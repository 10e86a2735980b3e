/*
 * Answers questions about the system by reading os-release, /proc, /sys, sysconf and uname afresh
 * on each call; nothing is cached. Small helpers in the unnamed namespace read and trim the text,
 * and the public methods turn it into numbers or optionals. A source that cannot be read ends as
 * none, 0 or false, not as an error.
 */
#include "platform/core/SystemInfo.h"

#include "platform/core/Saturated.h"

#include <QFile>
#include <QLocale>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray readSmallFile(const QString& path)
{
    // A file that cannot be opened gives the same empty bytes as an empty one, so callers treat
    // both as having no value. The read stops at 1 MiB.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1 << 20);
}

std::optional<QString> firstLine(const QString& path)
{
    const QString line = QString::fromUtf8(readSmallFile(path)).section(u'\n', 0, 0).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

QString unquoted(QString value)
{
    // The length check keeps a lone quote character from being taken as both ends of a pair.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    QString plain;
    // A backslash is dropped and the character after it kept as it is, so a\$b becomes a$b; a
    // backslash at the very end stays.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size())
            ++i;
        plain.append(value[i]);
    }
    return plain;
}

// The value of the first "key: value" line of /proc/cpuinfo with this key.
std::optional<QString> cpuInfoValue(const QString& key)
{
    const QStringList lines = QString::fromUtf8(readSmallFile(QStringLiteral("/proc/cpuinfo"))).split(u'\n');
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        // The kernel pads keys with tabs before the colon, so the key is trimmed before it is
        // compared. Blank lines have no colon and are passed over.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

quint64 positiveSysconf(int name)
{
    const long value = sysconf(name);
    // sysconf gives -1 on failure, which would become a huge number if it were cast to unsigned.
    return value > 0 ? static_cast<quint64>(value) : 0;
}

} // namespace

std::optional<QString> SystemInfo::osReleaseValue(const QString& key, const QString& path)
{
    const QStringList paths =
        path.isEmpty() ? QStringList{QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}
                       : QStringList{path};
    // The first file that exists decides: /usr/lib/os-release is read only when /etc/os-release is
    // absent, not when that file lacks the key.
    for (const QString& candidate : paths) {
        if (!QFile::exists(candidate))
            continue;
        const QStringList lines = QString::fromUtf8(readSmallFile(candidate)).split(u'\n');
        for (const QString& line : lines) {
            // The equals sign is part of the match, so asking for VERSION does not find
            // VERSION_ID.
            if (line.startsWith(key + u'='))
                return unquoted(line.mid(key.size() + 1).trimmed());
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> SystemInfo::operatingSystemVersionText()
{
    std::optional<QString> version = osReleaseValue(QStringLiteral("VERSION_ID"));
    if (version && version->isEmpty())
        return std::nullopt;
    return version;
}

std::optional<QString> SystemInfo::operatingSystemBuildText()
{
    std::optional<QString> build = osReleaseValue(QStringLiteral("BUILD_ID"));
    if (build && build->isEmpty())
        return std::nullopt;
    return build;
}

std::optional<SystemInfo::Version> SystemInfo::operatingSystemVersion()
{
    const std::optional<QString> text = operatingSystemVersionText();
    if (!text)
        return std::nullopt;
    return versionFromText(*text);
}

std::optional<SystemInfo::Version> SystemInfo::versionFromText(const QString& text)
{
    const QStringList pieces = text.split(u'.');
    qint64 numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < pieces.size() && i < 3; ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toLongLong(&ok);
        // Only the first part must be a number. "12.x.3" gives 12.0.0, because reading stops at
        // the bad part, while "rolling" gives none. Parts after the third are ignored.
        if (!ok) {
            if (i == 0)
                return std::nullopt;
            numbers[i] = 0;
            break;
        }
    }
    return Version{numbers[0], numbers[1], numbers[2]};
}

QStringList SystemInfo::preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

bool SystemInfo::is64BitCapable()
{
    // On x86 the lm flag marks a 64-bit processor, even under a 32-bit kernel. The list is split
    // first so that lahf_lm does not count as lm.
    if (const std::optional<QString> flags = cpuInfoValue(QStringLiteral("flags")))
        return flags->split(u' ').contains(QStringLiteral("lm"));
    utsname names{};
    if (uname(&names) != 0)
        return false;
    const QString machine = QString::fromLatin1(names.machine);
    // Names such as aarch64 and ppc64le carry the 64; s390x is 64-bit without saying so.
    return machine.contains(QStringLiteral("64")) || machine == u"s390x";
}

std::optional<QString> SystemInfo::cpuBrandString()
{
    return cpuInfoValue(QStringLiteral("model name"));
}

quint64 SystemInfo::cpuCount()
{
    return positiveSysconf(_SC_NPROCESSORS_CONF);
}

quint64 SystemInfo::cpuSpeedMegahertz()
{
    if (const auto kilohertz =
            firstLine(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")))
        return kilohertz->toULongLong() / 1000;
    // The sysfs figure above is in kilohertz, so 3600000 gives 3600; this one is already in
    // megahertz, with a fraction that is cut off.
    if (const std::optional<QString> megahertz = cpuInfoValue(QStringLiteral("cpu MHz")))
        return saturated<quint64>(megahertz->toDouble());
    return 0;
}

quint64 SystemInfo::physicalMemoryMegabytes()
{
    // 4194304 pages of 4096 bytes give 16384. If either figure is unknown the product, and so the
    // result, is 0.
    return positiveSysconf(_SC_PHYS_PAGES) * positiveSysconf(_SC_PAGESIZE) / (1024 * 1024);
}

std::optional<QString> SystemInfo::machineName()
{
    return firstLine(QStringLiteral("/sys/class/dmi/id/product_family"));
}

std::optional<QString> SystemInfo::machineModel()
{
    return firstLine(QStringLiteral("/sys/class/dmi/id/product_name"));
}

} // namespace platform
