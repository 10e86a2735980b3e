/*
 * Checks the XML property list reader and writer against Python's plistlib, against their own
 * output and against malformed input. sampleValue and kSampleInPython describe one value in two
 * languages, and runPython lets Python write it to a file or compare a file with it. Other tests
 * cover loose but legal forms, values that cannot be written, and file errors. Failures are told
 * apart by their numeric code, one each for bad input, unwritable values, failed reads and failed
 * writes.
 */
#include "platform/core/Process.h"
#include "platform/core/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// The same value as kSampleInPython, built on this side.
QVariant sampleValue()
{
    QByteArray bytes;
    // Runs through all 256 byte values, zero included, so the data cannot survive by being treated
    // as text.
    for (int i = 0; i < 300; ++i)
        bytes.append(static_cast<char>(i % 256));
    QVariantMap nested{{QStringLiteral("empty dict"), QVariantMap()},
                       {QStringLiteral("empty list"), QVariantList()},
                       {QStringLiteral("empty text"), QString()}};
    // The integers reach from the smallest qint64 to the largest quint64, so no single 64-bit type
    // holds them all. The flags must come back as booleans, not as 0 and 1, and the nested entry
    // covers empty containers and a list within a list.
    return QVariantMap{
        {QStringLiteral("text"), QString::fromUtf8("caf\u00e9 \U0001F3A5 <&> \"q\"\ttab\nline")},
        {QStringLiteral("integers"),
         QVariantList{qint64(0), qint64(-1), std::numeric_limits<qint64>::max(),
                      std::numeric_limits<qint64>::min(), std::numeric_limits<quint64>::max()}},
        {QStringLiteral("reals"), QVariantList{0.1, -1.5e300, 2.0, std::numeric_limits<double>::infinity()}},
        {QStringLiteral("flags"), QVariantList{true, false}},
        {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc())},
        {QStringLiteral("data"), bytes},
        // The inner list is wrapped in a QVariant: a list braced directly around one list is a copy of it
        // for one compiler and a list holding it for another.
        {QStringLiteral("nested"),
         QVariantList{nested, QVariantList{QVariant(QVariantList{QStringLiteral("deep")})}}},
    };
}

// A raw literal, so the backslash escapes reach Python untouched and are resolved there. Any
// change here has to be made in sampleValue too, or both exchange tests fail.
const char* const kSampleInPython = R"(
import datetime, plistlib, sys
sample = {
    "text": "caf\u00e9 \U0001F3A5 <&> \"q\"\ttab\nline",
    "integers": [0, -1, 2**63 - 1, -2**63, 2**64 - 1],
    "reals": [0.1, -1.5e300, 2.0, float("inf")],
    "flags": [True, False],
    "date": datetime.datetime(2024, 2, 29, 23, 59, 58),
    "data": bytes(i % 256 for i in range(300)),
    "nested": [{"empty dict": {}, "empty list": [], "empty text": ""}, [["deep"]]],
}
)";

// Runs the sample definition followed by the given code; the path arrives as sys.argv[1]. Returns
// Python's exit status, or -1 when it could not be started.
int runPython(const QString& program, const QString& path)
{
    Process python(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromUtf8(kSampleInPython) + program, path});
    if (!python.launch())
        return -1;
    return python.waitUntilExit();
}

} // namespace

TEST(PropertyList, ReadsWhatTheOtherImplementationWrites)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("sample.plist"));
    ASSERT_EQ(runPython(QStringLiteral("plistlib.dump(sample, open(sys.argv[1], 'wb'))"), path), 0);

    const Result<QVariant> read = PropertyList::readFile(path);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription().toStdString();
    EXPECT_EQ(*read, sampleValue());
    // Checks the types as well as the values: bytes have to come back as a byte array and text as
    // a string.
    EXPECT_EQ(read->toMap().value(QStringLiteral("data")).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(read->toMap().value(QStringLiteral("text")).typeId(), QMetaType::QString);
}

TEST(PropertyList, WritesWhatTheOtherImplementationReads)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("sample.plist"));
    ASSERT_TRUE(PropertyList::writeFile(sampleValue(), path).ok());
    // Python compares the values itself and puts the verdict into its exit status. An uncaught
    // exception, such as a parse failure, also ends it with a status other than 0.
    EXPECT_EQ(
        runPython(QStringLiteral("sys.exit(0 if plistlib.load(open(sys.argv[1], 'rb')) == sample else 1)"),
                  path),
        0);
}

TEST(PropertyList, WhatWasReadIsWrittenBackUnchanged)
{
    // Returns in keys and strings, and dates with a fraction (which the form cannot carry: it is
    // dropped on reading, so writing the value again changes nothing).
    const QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>key&#13;with return</key><string>&#13;\nline&#13;return&#13;</string>"
                                "<key>dates</key><array><date>2024-02-29T23:59:58.007Z</date>"
                                "<date>2024-02-29T23:59:59.993+00:00</date></array></dict></plist>";
    const Result<QVariant> read = PropertyList::fromXml(original);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription().toStdString();
    // The fraction is cut off, not rounded: 58.007 becomes 58 and 59.993 becomes 59, hence the
    // single second between the two dates below.
    const QDateTime whole(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc());
    const QVariant expected = QVariantMap{
        {QStringLiteral("key\rwith return"), QStringLiteral("\r\nline\rreturn\r")},
        {QStringLiteral("dates"), QVariantList{whole, whole.addSecs(1)}},
    };
    EXPECT_EQ(*read, expected);
    // An XML parser turns a raw return into a line feed, so the second reading can match only if
    // the writer puts returns out as character references.
    const Result<QByteArray> xml = PropertyList::toXml(*read);
    ASSERT_TRUE(xml.ok());
    const Result<QVariant> readAgain = PropertyList::fromXml(*xml);
    ASSERT_TRUE(readAgain.ok());
    EXPECT_EQ(*readAgain, *read) << xml->toStdString();
    EXPECT_TRUE(xml->contains("<date>2024-02-29T23:59:58Z</date>")) << xml->toStdString();

    // The other implementation reads what was written, returns and dates alike.
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("returns.plist"));
    ASSERT_TRUE(PropertyList::writeFile(*read, path).ok());
    // Goes through a file and a foreign parser, which rules out a writer and reader that merely
    // share the same mistake.
    EXPECT_EQ(runPython(QStringLiteral("v = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                       "sys.exit(0 if v['key\\rwith return'] == '\\r\\nline\\rreturn\\r' and "
                                       "len(v['dates']) == 2 else 1)"),
                        path),
              0);
}

TEST(PropertyList, DatesOutsideTheWritableYearsAreRefusedWhenRead)
{
    // The year is judged after the offset is applied. 22:30-01:00 on the last day of 9999 is 23:30
    // UTC and still fits, while 23:30-01:00 falls in the year 10000. At the other end 00:30+01:00
    // lands in the year before 0001.
    const std::pair<const char*, bool> cases[] = {
        {"9999-12-31T22:30:00-01:00", true}, {"9999-12-31T23:30:00-01:00", false},
        {"0001-01-01T01:30:00+01:00", true}, {"0001-01-01T00:30:00+01:00", false},
        {"2024-01-01T00:00:00.250Z", true},  {"2024-01-01T00:00:00+14:00", true},
    };
    for (const auto& [text, readable] : cases) {
        const Result<QVariant> read =
            PropertyList::fromXml(QByteArray("<plist><date>") + text + "</date></plist>");
        ASSERT_EQ(read.ok(), readable) << text;
        if (!readable) {
            EXPECT_EQ(read.error().code(), 3840) << text;
            continue;
        }
        // Whatever the reader accepts the writer must accept too, so each readable date makes the
        // round trip.
        const Result<QByteArray> written = PropertyList::toXml(*read);
        ASSERT_TRUE(written.ok()) << text;
        EXPECT_EQ(PropertyList::fromXml(*written).value(), *read) << text;
    }
}

TEST(PropertyList, ReadsTheLooserFormsOfTheFormat)
{
    // Covers a document type line, comments, blanks around a number, hexadecimal integers, CDATA,
    // a self-closing string and a repeated key, where the last value wins. 0x1F is 31.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//X//DTD PLIST 1.0//EN" "http://example.invalid/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <!-- a comment -->
  <key>hex</key><integer> 0x1F </integer>
  <key>cdata</key><string><![CDATA[a<b]]></string>
  <key>empty</key><string/>
  <key>nan</key><real>nan</real>
  <key>dup</key><integer>1</integer><key>dup</key><integer>2</integer>
</dict></plist>)";
    const Result<QVariant> read = PropertyList::fromXml(xml);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription().toStdString();
    const QVariantMap map = read->toMap();
    EXPECT_EQ(map.value(QStringLiteral("hex")), QVariant(qint64(31)));
    EXPECT_EQ(map.value(QStringLiteral("cdata")), QVariant(QStringLiteral("a<b")));
    EXPECT_EQ(map.value(QStringLiteral("empty")), QVariant(QString()));
    // NaN never equals itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(map.value(QStringLiteral("nan")).toDouble()));
    EXPECT_EQ(map.value(QStringLiteral("dup")), QVariant(qint64(2)));
}

TEST(PropertyList, MalformedInputIsAnErrorNotACrash)
{
    // 20000 arrays that are never closed. The reader has to give up with an ordinary error before
    // such nesting can exhaust the stack.
    const QByteArray deep = QByteArray("<plist>") + QByteArray("<array>").repeated(20000);
    // -18446744073709551615 has a magnitude that fits quint64, yet it lies below the smallest
    // qint64, so neither type can hold it. Other entries have a key without a value, a value
    // without a key, no root value, or two of them.
    const QList<QByteArray> inputs{
        "",
        "not xml at all",
        "<plist version=\"1.0\"></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer>99999999999999999999999</integer></plist>",
        "<plist><integer>-18446744073709551615</integer></plist>",
        "<plist><real>fast</real></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>@@@</data></plist>",
        "<plist><widget/></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><string>one</string><string>two</string></plist>",
        "<plist><array><string>unclosed</string></plist>",
        deep,
    };
    for (const QByteArray& input : inputs) {
        const Result<QVariant> read = PropertyList::fromXml(input);
        ASSERT_FALSE(read.ok()) << input.left(80).toStdString();
        EXPECT_EQ(read.error().domain(), CocoaErrorDomain);
        EXPECT_EQ(read.error().code(), 3840);
    }
}

TEST(PropertyList, UnwritableValuesFailAndLeaveTheFileAlone)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("kept.plist"));
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("k"), 1}}, path).ok());
    // None of these has a plist form: a null value, a control character XML 1.0 forbids, an
    // invalid date and a UUID. The bad date follows a good string, so a writer that sent output
    // straight to the file would already have damaged it.
    const QList<QVariant> values{QVariant(), QVariant(QStringLiteral("bell\a")),
                                 QVariantList{QVariant(QStringLiteral("ok")), QVariant(QDateTime())},
                                 QVariantMap{{QStringLiteral("k"), QVariant(QMetaType(QMetaType::QUuid))}}};
    for (const QVariant& value : values) {
        const Status status = PropertyList::writeFile(value, path);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), 3852);
    }
    // Shows that the first content outlived all the failed writes. It was stored as an int and
    // reads back as qint64, the type integers get on reading.
    EXPECT_EQ(*PropertyList::readFile(path), QVariant(QVariantMap{{QStringLiteral("k"), qint64(1)}}));
}

TEST(PropertyList, FileErrorsNameThePath)
{
    QTemporaryDir directory;
    const QString missing = directory.filePath(QStringLiteral("missing.plist"));
    const Result<QVariant> read = PropertyList::readFile(missing);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code(), 260);
    EXPECT_EQ(read.error().userInfoValue(FilePathErrorKey).toString(), missing);

    // The parent folders do not exist and are not created by the writer, so the write fails.
    const Status write = PropertyList::writeFile(QVariant(1), directory.filePath(QStringLiteral("no/dir/x")));
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().code(), 512);
}
