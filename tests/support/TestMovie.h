#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace qmotest {

// A movie made by the ffmpeg command line: a moving test picture and sine tones, one track per entry
// of audioChannels (its channel count), H.264 + AAC (or the audio codec given) in QuickTime. False when
// ffmpeg failed.
bool makeTestMovie(const QString& path, QSize size, double seconds, const std::vector<int>& audioChannels,
                   int sampleRate = 48000, const QString& audioCodec = QStringLiteral("aac"));

// What ffprobe reads from a movie, stream by stream.
struct ProbedStream {
    QString type; // "video", "audio"
    QString codec;
    QString profile;
    QSize size;
    int channels = 0;
    int sampleRate = 0;
    double durationSeconds = 0; // as the track's edit list gives it
};
struct ProbedMovie {
    bool ok = false;
    std::vector<ProbedStream> streams;
    double durationSeconds = 0;
    QString formatName;

    std::vector<ProbedStream> ofType(const QString& type) const;
};
ProbedMovie probeMovie(const QString& path);

// The top-level boxes of an ISO/QuickTime file in order ("ftyp", "moov", "mdat" ...).
QStringList topLevelBoxes(const QString& path);

} // namespace qmotest
