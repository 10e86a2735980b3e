/*
 * Builds the settings and strategy that the export tests share, and reads JSON with Python as a
 * check that does not depend on the program's own parser. pythonReading writes the text to a
 * temporary file, runs a small script on it and returns the script's output or a message saying
 * what failed.
 */
#include "ExportModelSamples.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Objects are kept as lists of pairs, so key order and repeated keys survive. Obj must be tested
// before list and bool before int, because each is a subclass of the other: True would otherwise
// print as a number.
const char* kShowInPython = R"(
import json, sys
class Obj(list):
    pass
def show(v):
    if isinstance(v, Obj):
        return '{' + ', '.join(json.dumps(k) + ': ' + show(x) for k, x in v) + '}'
    if isinstance(v, list):
        return '[' + ', '.join(show(x) for x in v) + ']'
    if v is None:
        return 'null'
    if isinstance(v, bool):
        return 'true' if v else 'false'
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return repr(v)
    return json.dumps(v, ensure_ascii=False)
print(show(json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=Obj)))
)";

} // namespace

ExportSettingsAVFoundation webAndDevicesSettings()
{
    // The values go by position, so their order matters: 75 is the quality level and the 0 after
    // it the video bits per second.
    return {ExportSettingsType::AVFoundation,
            ExporterIdentifier::AVFoundation,
            ExportDimensions::fullSize(),
            ExportFileFormat::automatic,
            ExportVideoCodec::automatic,
            false,
            ExportVideoQualityChoice::automatic,
            75,
            0,
            ExportFrameRate::automatic,
            ExportAudioCodec::automatic,
            0,
            0,
            false};
}

ExportStrategy fullStrategy()
{
    // The values differ from those of webAndDevicesSettings(), so a field that is lost and falls
    // back to a default shows. The quotes, line break and accents below exercise JSON escaping and
    // encoding.
    ExportSettingsAVFoundation settings(
        ExportSettingsType::AVFoundation, ExporterIdentifier::AVFoundation,
        ExportDimensions::custom({1280, 720}), ExportFileFormat::QuickTime, ExportVideoCodec::ProRes422HQ,
        true, ExportVideoQualityChoice::bitRate, 60, 8'500'000, ExportFrameRate::fps2997,
        ExportAudioCodec::LPCM, 48000, 256000, true);
    ExportMetadata metadata{QStringLiteral("Talk: Part 1"),
                            QStringLiteral("caf\u00e9 \"quoted\"\nline"),
                            QStringList{QStringLiteral("talk"), QStringLiteral("\u00e9t\u00e9")},
                            QStringLiteral("A. Author"),
                            QDateTime::fromString(QStringLiteral("2026-03-01T09:30:00Z"), Qt::ISODate),
                            platform::MediaTime(1001, 30000)};
    YouTubeUploadSettings upload{QStringLiteral("me@example.org"), QStringLiteral("hunter2-secret"),
                                 QStringLiteral("Education"),      QStringLiteral("unlisted"),
                                 QStringLiteral("A talk"),         QStringLiteral("talk,demo")};
    return {ExportStrategyIdentifier::YouTube, metadata, settings, ExportWhenDone::YouTube(upload)};
}

std::string pythonReading(const QByteArray& json)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("form.json")));
    // Failures come back as text, so a caller that compares the result sees the cause in the
    // mismatch.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return "cannot write the form";
    // QFile buffers what it writes, so the file must be closed before Python opens it.
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kShowInPython), file.fileName()});
    // Waiting fails when Python cannot start or takes over a minute; JSON it cannot parse gives a
    // nonzero exit code.
    if (!python.waitForFinished(60'000) || python.exitCode() != 0)
        return "python failed: " + python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().trimmed().toStdString();
}
