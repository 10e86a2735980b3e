/*
 * Makes small movies with the ffmpeg command line and reads movie files back. makeTestMovie builds
 * one argument list in order, inputs first, then stream mapping, then encoders and the output
 * path, and blocks until the process ends. probeMovie turns ffprobe's JSON answer into a
 * ProbedMovie, from which ofType picks the streams of one kind. topLevelBoxes starts no program
 * and walks the box headers in the file itself. The functions share no state; the first two need
 * ffmpeg and ffprobe on the PATH.
 */
#include "tests/support/TestMovie.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

namespace qmotest {

bool makeTestMovie(const QString& path, QSize size, double seconds, const std::vector<int>& audioChannels,
                   int sampleRate, const QString& audioCodec)
{
    const QString duration = QString::number(seconds);
    QStringList arguments{"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(duration)};
    // Each track gets its own lavfi input, so track i is ffmpeg input i + 1, input 0 being the
    // picture. Three tracks sound at 440, 660 and 880 Hz and can be told apart by pitch.
    for (size_t i = 0; i < audioChannels.size(); ++i)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                         .arg(440 + 220 * i)
                         .arg(sampleRate)
                         .arg(duration);
    arguments << "-map"
              << "0:v";
    // The map counts inputs and -ac counts output audio streams, hence i + 1 beside i: {2, 1}
    // gives "-map 1:a -ac:a:0 2 -map 2:a -ac:a:1 1". An empty list leaves a movie with video only.
    for (size_t i = 0; i < audioChannels.size(); ++i)
        arguments << "-map" << QStringLiteral("%1:a").arg(i + 1) << QStringLiteral("-ac:a:%1").arg(i)
                  << QString::number(audioChannels[i]);
    arguments << "-c:v"
              << "libx264"
              << "-preset"
              << "ultrafast"
              << "-pix_fmt"
              << "yuv420p"
              << "-c:a" << audioCodec << path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", arguments);
    // waitForFinished is also false when the program could not start, so a missing ffmpeg gives
    // false just as a run over two minutes does.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

std::vector<ProbedStream> ProbedMovie::ofType(const QString& type) const
{
    std::vector<ProbedStream> matching;
    for (const auto& stream : streams)
        if (stream.type == type)
            matching.push_back(stream);
    return matching;
}

ProbedMovie probeMovie(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(
        "ffprobe",
        {"-v", "error", "-show_entries",
         "stream=codec_type,codec_name,profile,width,height,channels,sample_rate,duration:format=duration,"
         "format_name",
         "-of", "json", path});
    ProbedMovie movie;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return movie;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    for (const QJsonValue& value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        // ffprobe writes sample_rate and duration as JSON strings but width, height and channels
        // as numbers, so the first two go through toString; a bare toInt on them would give 0. A
        // field that a stream lacks, such as width for audio, ends as 0 or empty.
        movie.streams.push_back({stream.value("codec_type").toString(), stream.value("codec_name").toString(),
                                 stream.value("profile").toString(),
                                 QSize(stream.value("width").toInt(), stream.value("height").toInt()),
                                 stream.value("channels").toInt(),
                                 stream.value("sample_rate").toString().toInt(),
                                 stream.value("duration").toString().toDouble()});
    }
    movie.durationSeconds = root.value("format").toObject().value("duration").toString().toDouble();
    movie.formatName = root.value("format").toObject().value("format_name").toString();
    movie.ok = true;
    return movie;
}

QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    // A box starts with a 32-bit big-endian size that counts the header too, then a four-letter
    // type. A 20-byte "ftyp" at offset 0 puts the next header at 20; fewer than 8 bytes left end
    // the walk.
    while (offset + 8 <= file.size()) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        quint64 size = qFromBigEndian<quint32>(header.constData());
        // Size 1 says that a 64-bit size follows the type, which is why 16 bytes are read; size 0
        // says that the box runs to the end of the file.
        if (size == 1 && header.size() >= 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        else if (size == 0)
            size = quint64(file.size() - offset);
        boxes << QString::fromLatin1(header.mid(4, 4));
        // A size below 8 does not even cover the header, and a size of 0 would keep the loop on
        // the same offset. The type read there is already in the list.
        if (size < 8)
            break;
        offset += qint64(size);
    }
    return boxes;
}

} // namespace qmotest
