/*
 * Walks the PCI device folders under sysfs, keeps those of the display controller class and looks
 * each one up in the text of the PCI id list. A number that is missing or unreadable becomes none
 * rather than zero: without a class, vendor or device number the folder is skipped, while a
 * missing memory size just leaves that field empty.
 */
#include "platform/core/DisplayAdapterList.h"

#include <QDir>
#include <QFile>

namespace platform {

namespace {

constexpr quint32 displayControllerClass = 0x03;
// The list is about 1.5 MB; anything far larger is not one.
constexpr qint64 maximumPciIdListSize = 16 << 20;

// A file that cannot be opened gives an empty array, which the number parsers below turn into
// none.
QByteArray readSmallFile(const QString& path, qint64 limit = 64)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit).trimmed();
}

// A sysfs number such as "0x030000".
std::optional<quint32> hexNumber(const QByteArray& text)
{
    bool ok = false;
    // Base 16 accepts the "0x" prefix, so it need not be stripped first.
    const quint32 value = text.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

std::optional<quint64> decimalNumber(const QByteArray& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// "xxxx  Name" at the start of a line: the id and the name after it.
std::optional<std::pair<quint16, QByteArrayView>> idLine(QByteArrayView line)
{
    // Seven is four digits, two spaces and at least one more character; the check also keeps the
    // slices below in range.
    if (line.size() < 7 || line.sliced(4, 2) != "  ")
        return std::nullopt;
    bool ok = false;
    const quint16 id = line.first(4).toByteArray().toUShort(&ok, 16);
    if (!ok)
        return std::nullopt;
    return std::pair{id, line.sliced(6).trimmed()};
}

// Vendor lines start in the first column, their device lines after one tab (two tabs are subsystems).
std::optional<QString> pciName(const QByteArray& list, quint16 vendorId, quint16 deviceId)
{
    std::optional<QByteArrayView> vendorName;
    qsizetype start = 0;
    while (start < list.size()) {
        qsizetype end = list.indexOf('\n', start);
        // A last line without a newline runs to the end of the list, and the next start then ends
        // the loop.
        if (end < 0)
            end = list.size();
        const QByteArrayView line = QByteArrayView(list).sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty() || line.front() == '#')
            continue;
        if (line.front() != '\t') {
            if (vendorName)
                return std::nullopt; // the vendor's block ended without the device
            const auto vendor = idLine(line);
            if (vendor && vendor->first == vendorId)
                vendorName = vendor->second;
            continue;
        }
        // Device ids repeat between vendors, so device lines count only once the wanted vendor's
        // line has been seen.
        if (!vendorName || line.startsWith("\t\t"))
            continue;
        // For vendor 0x00aa and device 0x0001, the line "00aa  Acme" sets the vendor name, and
        // "0001  Board" after a tab below it gives "Acme Board".
        const auto device = idLine(line.sliced(1));
        if (device && device->first == deviceId)
            return QString::fromUtf8(*vendorName) + u' ' + QString::fromUtf8(device->second);
    }
    return std::nullopt;
}

QByteArray firstPciIdList(const QStringList& paths)
{
    for (const QString& path : paths) {
        QFile file(path);
        // The first list that opens is the only one used; a device it does not name is not looked
        // up in the next.
        if (file.open(QIODevice::ReadOnly))
            return file.read(maximumPciIdListSize);
    }
    return {};
}

QString numericModel(quint16 vendorId, quint16 deviceId)
{
    // Both numbers are padded to four digits: 0x1a and 0x2b give "001a:002b".
    return QStringLiteral("%1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(deviceId, 4, 16, QLatin1Char('0'));
}

} // namespace

QStringList DisplayAdapterList::systemPciIdLists()
{
    return {QStringLiteral("/usr/share/misc/pci.ids"), QStringLiteral("/usr/share/hwdata/pci.ids")};
}

DisplayAdapterList::DisplayAdapterList(const QString& sysfsRoot, const QStringList& pciIdLists)
    : m_sysfsRoot(sysfsRoot)
    , m_pciIdLists(pciIdLists)
{}

QList<DisplayAdapterList::Adapter> DisplayAdapterList::adapters() const
{
    const QDir devices(m_sysfsRoot + QStringLiteral("/bus/pci/devices"));
    QList<Adapter> adapters;
    QByteArray pciIds;
    bool pciIdsRead = false;
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = devices.filePath(name) + u'/';
        const std::optional<quint32> deviceClass = hexNumber(readSmallFile(folder + QStringLiteral("class")));
        const std::optional<quint32> vendorId = hexNumber(readSmallFile(folder + QStringLiteral("vendor")));
        const std::optional<quint32> deviceId = hexNumber(readSmallFile(folder + QStringLiteral("device")));
        // The class number carries the base class in its top byte: 0x030000 and 0x030200 both
        // shift down to 0x03. The range checks make the casts to 16 bits below lossless.
        if (!deviceClass || (*deviceClass >> 16) != displayControllerClass || !vendorId || !deviceId ||
            *vendorId > 0xffff || *deviceId > 0xffff)
            continue;
        // The list is read at the first matching device and kept for the rest. A flag tells this,
        // not an empty array, so that a list that is not there is not searched for again for each
        // adapter.
        if (!pciIdsRead) {
            pciIds = firstPciIdList(m_pciIdLists);
            pciIdsRead = true;
        }
        Adapter adapter;
        adapter.vendorId = static_cast<quint16>(*vendorId);
        adapter.deviceId = static_cast<quint16>(*deviceId);
        adapter.model = pciName(pciIds, adapter.vendorId, adapter.deviceId)
                            .value_or(numericModel(adapter.vendorId, adapter.deviceId));
        // amdgpu tells the memory in bytes; the other drivers do not tell it in sysfs.
        adapter.videoMemoryBytes =
            decimalNumber(readSmallFile(folder + QStringLiteral("mem_info_vram_total")));
        adapters.append(adapter);
    }
    return adapters;
}

} // namespace platform
