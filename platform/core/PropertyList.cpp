/*
 * Converts between XML property lists and QVariant trees, and loads and saves them as files.
 * Reading is a recursive descent over one QXmlStreamReader: readValue() is entered on a start tag
 * and picks the dictionary, array or scalar reader, and on success the reader is left on the
 * matching end tag, which lets the containers' loops go on to the next element. Writing mirrors
 * this with writeValue() and one QXmlStreamWriter. Failures travel up as results, and the public
 * functions drop whatever was built so far. File reads check and read a single open descriptor
 * before parsing, while saves go through QSaveFile.
 */
#include "platform/core/PropertyList.h"

#include "platform/core/CoreLogging.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Format.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The Cocoa codes that callers of property-list and file functions recognise.
constexpr qint64 FileReadUnknownError = 256;
constexpr qint64 FileReadNoPermissionError = 257;
constexpr qint64 FileReadNoSuchFileError = 260;
constexpr qint64 FileReadTooLargeError = 263;
constexpr qint64 FileWriteUnknownError = 512;
constexpr qint64 PropertyListReadCorruptError = 3840;
constexpr qint64 PropertyListWriteInvalidError = 3852;

// Deeper nesting than any real property list has; it keeps hostile input from exhausting the stack.
constexpr int MaximumDepth = 512;

// Takes the position from where the reader stands now, so it is called before the reader moves on.
// For a bad scalar that is the end of its element.
Error corruptError(const QXmlStreamReader& reader, const QString& problem)
{
    const QString description =
        format(QStringLiteral("The property list is not valid: %@ (line %ld, column %ld)."), problem,
               reader.lineNumber(), reader.columnNumber());
    return Error(CocoaErrorDomain, PropertyListReadCorruptError, {{LocalizedDescriptionKey, description}});
}

Error invalidValueError(const QString& problem)
{
    return Error(CocoaErrorDomain, PropertyListWriteInvalidError,
                 {{LocalizedDescriptionKey,
                   format(QStringLiteral("The value cannot be written as a property list: %@."), problem)}});
}

Error fileError(qint64 code, const QString& description, const QString& path)
{
    return Error(CocoaErrorDomain, code, {{LocalizedDescriptionKey, description}, {FilePathErrorKey, path}});
}

// Declared ahead because containers and values call each other.
Result<QVariant> readValue(QXmlStreamReader& reader, int depth);

// The loop ends at the closing tag but also on an XML error, which readValue() tells apart
// afterwards. A repeated key keeps its last value, since insert() replaces.
Result<QVariant> readDictionary(QXmlStreamReader& reader, int depth)
{
    QVariantMap dictionary;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"key")
            return corruptError(reader, QStringLiteral("a dictionary entry has no key"));
        // A child element inside the key puts the reader in error, and the next step then fails as
        // well, so no entry is made from it.
        const QString key = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (!reader.readNextStartElement())
            return corruptError(reader, format(QStringLiteral("the key \"%@\" has no value"), key));
        Result<QVariant> value = readValue(reader, depth + 1);
        if (!value)
            return value;
        dictionary.insert(key, std::move(value).value());
    }
    return QVariant(dictionary);
}

// Like readDictionary(), it leaves the check for an XML error that cut the loop short to
// readValue().
Result<QVariant> readArray(QXmlStreamReader& reader, int depth)
{
    QVariantList array;
    while (reader.readNextStartElement()) {
        Result<QVariant> value = readValue(reader, depth + 1);
        if (!value)
            return value;
        array.append(std::move(value).value());
    }
    return QVariant(array);
}

// Tries the signed type first, so quint64 appears just for values above the qint64 range: 0x1F
// gives a signed 31, while 18446744073709551615 fails the first conversion and passes the second.
// Empty text fails both.
Result<QVariant> parseInteger(const QXmlStreamReader& reader, const QString& text)
{
    bool ok = false;
    const bool hexadecimal = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hexadecimal ? text.mid(2) : text;
    const int base = hexadecimal ? 16 : 10;
    const qint64 signedValue = digits.toLongLong(&ok, base);
    if (ok)
        return QVariant(signedValue);
    const quint64 unsignedValue = digits.toULongLong(&ok, base);
    // The sign check makes sure that a number below the qint64 range is refused, never wrapped
    // into a large positive one.
    if (ok && !digits.startsWith(u'-'))
        return QVariant(unsignedValue);
    return corruptError(reader, format(QStringLiteral("\"%@\" is not an integer in range"), text));
}

Result<QVariant> parseReal(const QXmlStreamReader& reader, const QString& text)
{
    const QString lower = text.toLower();
    if (lower == u"nan")
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    if (lower == u"inf" || lower == u"+inf" || lower == u"infinity")
        return QVariant(std::numeric_limits<double>::infinity());
    if (lower == u"-inf" || lower == u"-infinity")
        return QVariant(-std::numeric_limits<double>::infinity());
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return corruptError(reader, format(QStringLiteral("\"%@\" is not a real number"), text));
    return QVariant(value);
}

// The form carries whole seconds only (other readers refuse a fraction), so a fraction is dropped on
// the way in as well as on the way out, and what was read is written back unchanged.
QDateTime wholeSeconds(const QDateTime& utc)
{
    // The milliseconds are those of the clock time, so the result is the start of the same second
    // even before 1970: 23:59:59.500 becomes 23:59:59.000, not the next midnight.
    return utc.addMSecs(-utc.time().msec());
}

// The years the written form can carry, four digits in UTC.
bool isWritableDate(const QDateTime& utc)
{
    return utc.isValid() && utc.date().year() >= 1 && utc.date().year() <= 9999;
}

// The year check is made on the UTC value, not on the text. For example, 9999-12-31T23:30:00-01:00
// is half past midnight in the year 10000 in UTC, so it is refused although its text shows four
// digits.
Result<QVariant> parseDate(const QXmlStreamReader& reader, const QString& text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return corruptError(reader, format(QStringLiteral("\"%@\" is not a date"), text));
    // Dates without an offset are UTC in this format.
    if (date.timeSpec() == Qt::LocalTime)
        date = QDateTime(date.date(), date.time(), QTimeZone::utc());
    // An offset can carry a date past the years the format writes; refused here, so that every date
    // read can be written again.
    if (!isWritableDate(date.toUTC()))
        return corruptError(reader,
                            format(QStringLiteral("\"%@\" is outside the years 1 to 9999 in UTC"), text));
    return QVariant(wholeSeconds(date.toUTC()));
}

Result<QVariant> parseData(const QXmlStreamReader& reader, const QString& text)
{
    // Characters outside Latin-1 become question marks here, which base64 doesn't have, so the
    // strict decoding below refuses them.
    QByteArray encoded = text.toLatin1();
    // Encoded data is commonly wrapped and indented over several lines, and the strict decoder
    // would stop at that white space.
    encoded.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return corruptError(reader, QStringLiteral("the data is not base64"));
    return QVariant(*decoded);
}

Result<QVariant> readScalar(QXmlStreamReader& reader)
{
    // The name is copied first because readElementText() moves the reader on to the end tag, and
    // name() is just a view into the reader's current state.
    const QString name = reader.name().toString();
    const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (reader.hasError())
        return corruptError(reader, reader.errorString());
    // Strings keep their white space, as it is part of the value. The number and date forms are
    // trimmed, and parseData() strips its own.
    if (name == u"string")
        return QVariant(text);
    if (name == u"true" || name == u"false")
        return QVariant(name == u"true");
    if (name == u"integer")
        return parseInteger(reader, text.trimmed());
    if (name == u"real")
        return parseReal(reader, text.trimmed());
    if (name == u"date")
        return parseDate(reader, text.trimmed());
    if (name == u"data")
        return parseData(reader, text);
    return corruptError(reader, format(QStringLiteral("unknown element <%@>"), name));
}

// The outermost value has depth 0 and each container passes depth + 1 to its children, so a value
// at depth 512 is read and one at 513 is refused before any further recursion.
Result<QVariant> readValue(QXmlStreamReader& reader, int depth)
{
    if (depth > MaximumDepth)
        return corruptError(reader, QStringLiteral("the values are nested too deeply"));
    Result<QVariant> value = reader.name() == u"dict"    ? readDictionary(reader, depth)
                             : reader.name() == u"array" ? readArray(reader, depth)
                                                         : readScalar(reader);
    // A container whose loop was ended by malformed or truncated XML returns what it had gathered
    // as a success. This check turns that into an error, so a partial dictionary or array does not
    // get out.
    if (value && reader.hasError())
        return corruptError(reader, reader.errorString());
    return value;
}

// Skips the XML declaration, document type and comments before the root. The loop also ends on a
// parse error, since atEnd() is then true, and the result is false.
bool moveToFirstElement(QXmlStreamReader& reader)
{
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    return reader.isStartElement();
}

// The characters XML 1.0 allows. NUL and most other control characters, surrogates, U+FFFE and
// U+FFFF have no place in a document, not even as character references.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// QString holds UTF-16, so a character above U+FFFF takes two units. The pair D83D DE00 is joined
// into U+1F600 and checked once, with the extra step passing over its second half. A half without
// its partner is refused.
bool isXmlText(const QString& text)
{
    for (auto it = text.begin(); it != text.end(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        } else if (it->isSurrogate()) {
            return false;
        }
        if (!isXmlCharacter(c))
            return false;
    }
    return true;
}

// The words for the special values are ones parseReal() recognises. Other values get the fewest
// digits that still read back as the same double, so 0.1 is written as 0.1.
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Declared ahead for the same mutual recursion as on the reading side.
Status writeValue(QXmlStreamWriter& writer, const QVariant& value);

Status writeText(QXmlStreamWriter& writer, const QString& element, const QString& text)
{
    // Checked before anything is written, and for keys as well as strings, because both come
    // through here.
    if (!isXmlText(text))
        return invalidValueError(QStringLiteral("the text holds characters that XML cannot carry"));
    if (!text.contains(u'\r')) {
        writer.writeTextElement(element, text);
        return {};
    }
    // A reader turns a literal carriage return into a line feed; only a character reference keeps it.
    writer.writeStartElement(element);
    // One reference goes between each two pieces, so every carriage return is restored: a, return,
    // return, b splits into "a", "" and "b" and is written as a&#13;&#13;b.
    const QStringList pieces = text.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        if (!pieces[i].isEmpty())
            writer.writeCharacters(pieces[i]);
    }
    writer.writeEndElement();
    return {};
}

// Keys come out in the map's sorted order, so equal dictionaries give equal text. An early return
// leaves the element open, which does no harm because toXml() gives up the whole text on failure.
Status writeDictionary(QXmlStreamWriter& writer, const QVariantMap& dictionary)
{
    writer.writeStartElement(QStringLiteral("dict"));
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (Status status = writeText(writer, QStringLiteral("key"), it.key()); !status)
            return status;
        if (Status status = writeValue(writer, it.value()); !status)
            return status;
    }
    writer.writeEndElement();
    return {};
}

Status writeArray(QXmlStreamWriter& writer, const QVariantList& array)
{
    writer.writeStartElement(QStringLiteral("array"));
    for (const QVariant& element : array) {
        if (Status status = writeValue(writer, element); !status)
            return status;
    }
    writer.writeEndElement();
    return {};
}

// Converts to UTC before the year check and the formatting, because the pattern ends in a fixed Z
// whatever zone the date came in. A null date is invalid and fails here.
Status writeDate(QXmlStreamWriter& writer, const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    if (!isWritableDate(utc))
        return invalidValueError(QStringLiteral("the date is not valid"));
    writer.writeTextElement(QStringLiteral("date"),
                            wholeSeconds(utc).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    return {};
}

// Chooses by the type the variant holds, not by what it could convert to, so the string "5" stays
// a string and doesn't turn into an integer.
Status writeValue(QXmlStreamWriter& writer, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return writeDictionary(writer, value.toMap());
    // A hash has no stable order of its own; going through a map makes the output depend on the
    // contents alone.
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return writeDictionary(writer, sorted);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return writeArray(writer, value.toList());
    case QMetaType::QString:
        return writeText(writer, QStringLiteral("string"), value.toString());
    case QMetaType::Bool:
        writer.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return {};
    // Signed and unsigned types convert separately, since a quint64 above 9223372036854775807
    // would not fit the signed conversion.
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        writer.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return {};
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        writer.writeTextElement(QStringLiteral("integer"), QString::number(value.toULongLong()));
        return {};
    case QMetaType::Float:
    case QMetaType::Double:
        writer.writeTextElement(QStringLiteral("real"), realText(value.toDouble()));
        return {};
    case QMetaType::QDateTime:
        return writeDate(writer, value.toDateTime());
    case QMetaType::QByteArray:
        writer.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return {};
    // An invalid QVariant ends up here too, as do numbers and strings held in types not listed
    // above.
    default:
        return invalidValueError(format(QStringLiteral("a value of type %@ has no property-list form"),
                                        QString::fromLatin1(value.metaType().name())));
    }
}

// Takes the error number as an argument because some callers have no failed system call behind
// them and pass one that fits, such as EFBIG for a file over the cap.
Result<QVariant> fileReadError(qint64 code, const QString& path, int errorNumber)
{
    return fileError(code,
                     format(QStringLiteral("The file \u201c%@\u201d couldn\u2019t be read: %@."), path,
                            QString::fromLocal8Bit(std::strerror(errorNumber))),
                     path);
}

// Reads through one descriptor: what was checked is what is read, and never more than the cap.
Result<QVariant> readBoundedFile(const QString& path, bool followsLinks)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a pipe that has no writer would hang before its type could be
    // checked. O_NOFOLLOW refuses a link in the last part of the path, while links in parent
    // directories are still followed. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followsLinks ? 0 : O_NOFOLLOW);
    FileDescriptor fd(::open(name.constData(), flags));
    if (fd.get() < 0) {
        // Saved at once, because the calls that build the message may change errno. A link refused
        // by O_NOFOLLOW gives ELOOP and so gets the unknown-error code.
        const int errorNumber = errno;
        const qint64 code = errorNumber == ENOENT   ? FileReadNoSuchFileError
                            : errorNumber == EACCES ? FileReadNoPermissionError
                                                    : FileReadUnknownError;
        return fileError(code,
                         format(QStringLiteral("The file \u201c%@\u201d couldn\u2019t be opened: %@."), path,
                                QString::fromLocal8Bit(std::strerror(errorNumber))),
                         path);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fileReadError(FileReadUnknownError, path, errno);
    if (!S_ISREG(info.st_mode))
        return fileReadError(FileReadUnknownError, path, EINVAL);
    // A file of exactly 16777216 bytes passes; one byte more is refused before anything is read.
    if (info.st_size > PropertyList::MaximumFileSize)
        return fileReadError(FileReadTooLargeError, path, EFBIG);
    QByteArray contents;
    char buffer[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so only zero marks the end. An interrupted
        // read is simply repeated.
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fileReadError(FileReadUnknownError, path, errno);
        if (count == 0)
            break;
        // A file that grows while it is read is held to the same cap.
        if (contents.size() + count > PropertyList::MaximumFileSize)
            return fileReadError(FileReadTooLargeError, path, EFBIG);
        contents.append(buffer, count);
    }
    return PropertyList::fromXml(contents);
}

} // namespace

Result<QVariant> PropertyList::fromXml(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    if (!moveToFirstElement(reader))
        return corruptError(reader, reader.hasError() ? reader.errorString() : QStringLiteral("no value"));
    // The plist element is optional: a document whose root is itself a value, such as a dict, is
    // read the same way.
    const bool wrapped = reader.name() == u"plist";
    if (wrapped && !reader.readNextStartElement())
        return corruptError(reader, QStringLiteral("the property list holds no value"));
    Result<QVariant> value = readValue(reader, 0);
    if (!value)
        return value;
    // After one value the next thing in the wrapper must be its end tag; any further element there
    // is refused.
    if (wrapped && reader.readNextStartElement())
        return corruptError(reader, QStringLiteral("the property list holds more than one value"));
    // The value can be complete while the document is not. Reading on to the end brings out errors
    // that come later, such as a missing closing tag or a second root element.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return corruptError(reader, reader.errorString());
    return value;
}

Result<QVariant> PropertyList::readFile(const QString& path)
{
    return readBoundedFile(path, true);
}

Result<QVariant> PropertyList::readRegularFile(const QString& path)
{
    return readBoundedFile(path, false);
}

Result<QByteArray> PropertyList::toXml(const QVariant& value)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    // A negative indent makes the writer use tabs, here one for each level.
    writer.setAutoFormattingIndent(-1);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("plist"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (Status status = writeValue(writer, value); !status)
        return status.error();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

Status PropertyList::writeFile(const QVariant& value, const QString& path)
{
    // The whole text is made before the file is opened, so a value that cannot be written leaves
    // the disk untouched.
    Result<QByteArray> xml = toXml(value);
    if (!xml)
        return xml.error();
    QSaveFile file(path);
    // The order matters: commit() is what replaces the old file, and it is reached only if the
    // open succeeded and every byte was taken. Otherwise the QSaveFile discards its temporary file
    // when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(*xml) != xml->size() || !file.commit()) {
        qCWarning(lcCore, "Property list: %s was not written: %s.", qPrintable(path),
                  qPrintable(file.errorString()));
        return fileError(FileWriteUnknownError,
                         format(QStringLiteral("The file \u201c%@\u201d couldn\u2019t be saved: %@."), path,
                                file.errorString()),
                         path);
    }
    return {};
}

} // namespace platform
