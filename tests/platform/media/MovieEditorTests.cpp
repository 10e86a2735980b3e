/*
 * Tests the editing of a QuickTime movie's header in its file: setting a track's media edit and
 * taking out tracks without samples. Byte builders nest boxes into small synthetic movies, a
 * Fixture stores them in a temporary folder, MovieEditor changes the file, and fieldAfter reads
 * single fields back from the raw bytes. The test of a failing write needs an encoded movie
 * instead, since ffmpeg and GStreamer have to play it. A refused edit must leave the file byte for
 * byte as it was.
 */
#include "MediaTestSupport.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MovieEditor.h"
#include "tests/support/TestMovie.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace platform;

namespace {

// Box fields are big-endian whatever the host is, so 48000 becomes 00 00 BB 80.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The size counts its own eight bytes of size and type: a 16-byte payload gives 24. The type must
// have four characters, as exactly four are copied.
QByteArray box(const char* type, const QByteArray& payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A full box's version and flags, then its fields.
QByteArray fullBox(const char* type, int version, const QByteArray& fields)
{
    return box(type, be32(quint32(version) << 24) + fields);
}

// Duration and timescale fields of mvhd and mdhd: creation, modification, timescale, duration.
QByteArray timedFields(int version, quint32 timescale, quint64 duration)
{
    // Version 1 widens the times and the duration to 64 bits but not the timescale, which makes 28
    // bytes against 16. The offsets given to fieldAfter depend on these widths.
    if (version == 1)
        return be64(0) + be64(0) + be32(timescale) + be64(duration);
    return be32(0) + be32(0) + be32(timescale) + be32(quint32(duration));
}

// Describes one track for track() to build. Media values count in mediaTimescale, segment
// durations in the movie's timescale. Both are 48000 by default, so 49024 is one second and 1024
// samples more.
struct TrackShape {
    int version = 0;
    quint32 mediaTimescale = 48000;
    quint64 mediaDuration = 48000 + 1024;
    QList<std::pair<qint64, quint64>> edits{{0, 49024}}; // media time, segment duration
    bool hasEditList = true;
    quint32 sampleDescriptions = 1;
};

// Builds a trak with few boxes: the track header stops after its duration, and the sample table
// holds a bare description count. Such movies can be edited but not played.
QByteArray track(const TrackShape& shape)
{
    const int v = shape.version;
    quint64 total = 0;
    QByteArray entries;
    for (const auto& [mediaTime, segment] : shape.edits) {
        total += segment;
        entries += v == 1 ? be64(segment) + be64(quint64(mediaTime))
                          : be32(quint32(segment)) + be32(quint32(mediaTime));
        // The media rate, 1.0 in 16.16 fixed point. It takes four bytes in both versions, so an
        // entry has 12 or 20 bytes.
        entries += be32(0x10000);
    }
    const QByteArray tkhd = fullBox("tkhd", v,
                                    (v == 1 ? be64(0) + be64(0) : be32(0) + be32(0)) + be32(1) + be32(0) +
                                        (v == 1 ? be64(total) : be32(quint32(total))));
    const QByteArray edts = shape.hasEditList
                                ? box("edts", fullBox("elst", v, be32(quint32(shape.edits.size())) + entries))
                                : QByteArray();
    const QByteArray minf = box("minf", box("stbl", fullBox("stsd", 0, be32(shape.sampleDescriptions))));
    const QByteArray mdia =
        box("mdia",
            fullBox("mdhd", v, timedFields(v, shape.mediaTimescale, shape.mediaDuration) + be32(0)) + minf);
    return box("trak", tkhd + edts + mdia);
}

// Lays the file out as ftyp (16 bytes), free (24), moov and mdat. Nothing spare stands between
// moov and mdat unless a test inserts it.
QByteArray movie(const QList<TrackShape>& tracks, quint32 movieTimescale = 48000)
{
    QByteArray moov = fullBox("mvhd", 0, timedFields(0, movieTimescale, 49024));
    for (const TrackShape& shape : tracks)
        moov += track(shape);
    return box("ftyp", QByteArray("qt  ") + be32(0)) + box("free", QByteArray(16, '\0')) + box("moov", moov) +
           box("mdat", QByteArray(32, 'x'));
}

// The folder and its movie go when the fixture does. folder has to be declared before path, whose
// initializer uses it.
struct Fixture {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("movie.mov"));

    void write(const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Reads a number that starts skip bytes after a four-character type; occurrence 0 is the first
// match. A skip of -8 reaches the size in front of the type. In a version 0 edit list, 8 is the
// first segment duration and 12 its media time. The type must occur that often, as a miss is not
// reported.
quint64 fieldAfter(const QByteArray& bytes, const char* type, int skip, int width, int occurrence = 0)
{
    qsizetype at = -1;
    for (int index = 0; index <= occurrence; ++index)
        at = bytes.indexOf(QByteArray(type, 4), at + 1);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at + 4 + skip);
    return width == 8 ? qFromBigEndian<quint64>(p) : qFromBigEndian<quint32>(p);
}

// Files of this process cannot grow past a size while it lives, so that a write fails part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_original);
        // Growing a file past the limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes down: without privileges the destructor could not raise a
        // lowered hard limit again.
        const rlimit limited{rlim_t(bytes), m_original.rlim_max};
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_original);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool applied() const { return m_applied; }

private:
    rlimit m_original{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_applied = false;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the movie with its index moved in front of its media.
bool withIndexFirst(const QString& source, const QString& output)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", source, "-map", "0", "-c", "copy",
                                            "-movflags", "+faststart", output});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// Uses EXPECT throughout, so that one reader's failure does not hide what the others say. The
// movie must have exactly one audio track.
void expectPlays(const QString& path)
{
    const mediatest::FfprobeInfo probed = mediatest::ffprobe(path);
    EXPECT_TRUE(probed.ok) << qPrintable(probed.error);
    EXPECT_EQ(probed.audioStreams, 1);
    const mediatest::FfmpegDecoding decoded = mediatest::ffmpegDecode(path);
    EXPECT_TRUE(decoded.ok) << qPrintable(decoded.error);
    const mediatest::MovieInfo discovered = mediatest::discover(path);
    EXPECT_TRUE(discovered.ok) << qPrintable(discovered.error);
    EXPECT_EQ(discovered.audio.size(), 1u);
}

} // namespace

// An edit that fails part-way, here because the file system refuses to let files grow, leaves the
// movie as it was, which both ffmpeg and GStreamer still play; once writes succeed the same edit lands.
TEST(MovieEditor, AnEditThatFailsPartWayLeavesTheMoviePlaying)
{
    QTemporaryDir folder;
    const QString indexLast = folder.filePath(QStringLiteral("index-last.mov"));
    ASSERT_TRUE(qmotest::makeTestMovie(indexLast, {320, 240}, 1, {1}));
    const QString indexFirst = folder.filePath(QStringLiteral("index-first.mov"));
    ASSERT_TRUE(withIndexFirst(indexLast, indexFirst));
    ASSERT_LT(contents(indexFirst).indexOf("moov"), contents(indexFirst).indexOf("mdat"));
    // Past the file's end for the header written after it; half the file for the edited copy.
    const std::pair<QString, qint64> cases[] = {{indexLast, contents(indexLast).size() + 100},
                                                {indexFirst, contents(indexFirst).size() / 2}};
    // Start and length count in the audio's own samples: skip 1024, then keep 4800, the length
    // ffprobe must report below. Index 1 is the second track.
    const MovieEditor::TrackEdit shortened{1, 1024, 4800};
    for (const auto& [path, limit] : cases) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray original = contents(path);
        {
            // The block lifts the limit before the players start, which would inherit it as child
            // processes, and before the edit is tried again.
            const FileSizeLimit growthRefused(limit);
            ASSERT_TRUE(growthRefused.applied());
            const Status edited = MovieEditor::setTrackEdits(path, {shortened});
            ASSERT_FALSE(edited);
            EXPECT_EQ(edited.error().code(), MediaErrors::CannotWriteFile);
        }
        EXPECT_EQ(contents(path), original);
        expectPlays(path);
        // Only the two movies may remain, so a failed edit must not leave a temporary file behind,
        // not even a hidden one.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        ASSERT_TRUE(MovieEditor::setTrackEdits(path, {shortened}));
        expectPlays(path);
        const mediatest::FfprobeInfo probed = mediatest::ffprobe(path);
        ASSERT_EQ(probed.audioLengths.size(), 1u);
        EXPECT_EQ(probed.audioLengths[0], 4800);
    }
}

// The top-level boxes of a file: type and where each begins.
QList<std::pair<QByteArray, qsizetype>> topLevel(const QByteArray& bytes)
{
    QList<std::pair<QByteArray, qsizetype>> boxes;
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        boxes.append({bytes.mid(at + 4, 4), at});
        const quint32 size = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData() + at));
        // A size below 8 cannot lead to the next box: 0 would hold the loop in place forever, and
        // 1 announces a 64-bit size that is not read here. The box itself is already in the list.
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

// A recording's header sits in space reserved for it: the new one goes into that space, the media stays.
TEST(MovieEditor, WritesTheNewHeaderIntoTheFreeSpaceAfterTheOld)
{
    Fixture fixture;
    QByteArray original = movie({TrackShape()});
    const qsizetype mdatAt = original.indexOf("mdat") - 4;
    original.insert(mdatAt, box("free", QByteArray(4096, '\0')));
    fixture.write(original);

    ASSERT_TRUE(MovieEditor::setTrackEdits(fixture.path, {{0, 1024, 48000}}));
    const QByteArray bytes = fixture.read();
    ASSERT_EQ(bytes.size(), original.size());
    const auto boxes = topLevel(bytes);
    QByteArrayList types;
    for (const auto& [type, at] : boxes)
        types.append(type);
    // The second free is the old header given up, the moov follows in the reserved space, and the
    // third free is what it left over.
    EXPECT_EQ(types, (QByteArrayList{"ftyp", "free", "free", "moov", "free", "mdat"}));
    const qsizetype newMovieAt = boxes[3].second;
    const qsizetype newMdatAt = boxes[5].second;
    const qsizetype originalMdatAt = original.indexOf("mdat") - 4;
    EXPECT_EQ(newMdatAt, originalMdatAt);
    EXPECT_EQ(bytes.mid(newMdatAt), original.mid(originalMdatAt));
    // Searching from the new moov on keeps out an elst that the freed header may still contain.
    EXPECT_EQ(fieldAfter(bytes.mid(newMovieAt), "elst", 12, 4), 1024u);
    // And again: the space left after the new header takes the next one.
    ASSERT_TRUE(MovieEditor::setTrackEdits(fixture.path, {{0, 2048, 46000}}));
    EXPECT_EQ(fixture.read().size(), original.size());
    const QByteArray again = fixture.read();
    EXPECT_EQ(again.mid(newMdatAt), original.mid(originalMdatAt));
    const auto againBoxes = topLevel(again);
    const auto movies = std::count_if(againBoxes.begin(), againBoxes.end(),
                                      [](const auto& found) { return found.first == "moov"; });
    EXPECT_EQ(movies, 1);
}

// The edit names the second track, behind a video track that must stay as it is. 1024 + 48000
// reaches exactly the media's end at 49024. The segment is expected in the movie's timescale: at
// 96000 it is 48000 * 96000 / 48000 = 96000. The late track ends at 480 + 48000 = 48480.
TEST(MovieEditor, PointsTheMediaEditPastThePrimingAndShortensTheTrack)
{
    struct Case {
        const char* name;
        int version;
        quint32 movieTimescale;
        QList<std::pair<qint64, quint64>> edits;
        quint64 segment;  // expected duration of the media edit, movie timescale
        quint64 trackEnd; // expected track duration
    };
    // A late track keeps its empty edit in front; a finer movie timescale scales the edit.
    const Case cases[] = {
        {"32-bit", 0, 48000, {{0, 49024}}, 48000, 48000},
        {"64-bit", 1, 48000, {{0, 49024}}, 48000, 48000},
        {"late track", 0, 48000, {{-1, 480}, {0, 49024}}, 48000, 48480},
        {"finer movie timescale", 0, 96000, {{0, 98048}}, 96000, 96000},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        TrackShape audio;
        audio.version = c.version;
        audio.edits = c.edits;
        TrackShape video;
        video.mediaTimescale = 3000;
        video.mediaDuration = 3000;
        video.edits = {{0, 48000}};
        fixture.write(movie({video, audio}, c.movieTimescale));
        const qsizetype size = fixture.read().size();

        const Status edited = MovieEditor::setTrackEdits(fixture.path, {{1, 1024, 48000}});
        ASSERT_TRUE(edited) << c.name << ": " << edited.error().localizedDescription().toStdString();
        const QByteArray bytes = fixture.read();
        EXPECT_EQ(bytes.size(), size) << c.name;
        const int width = c.version == 1 ? 8 : 4;
        const int last = int(c.edits.size()) - 1;
        // Offset of the last entry, the media edit: 8 bytes of version, flags and count, then 12
        // or 20 for each entry before it. The late track gives 8 + 1 * 12 = 20.
        const int entry = 8 + last * (2 * width + 4);
        EXPECT_EQ(fieldAfter(bytes, "elst", entry, width, 1), c.segment) << c.name;
        EXPECT_EQ(fieldAfter(bytes, "elst", entry + width, width, 1), 1024u) << c.name;
        // The duration follows version and flags, two times, the track ID and a reserved field:
        // offset 20 in version 0, 28 in version 1.
        EXPECT_EQ(fieldAfter(bytes, "tkhd", 12 + 2 * width, width, 1), c.trackEnd) << c.name;
        EXPECT_EQ(fieldAfter(bytes, "elst", 12, 4, 0), 0u) << c.name << ": the video is left alone";
    }
}

TEST(MovieEditor, RefusesWhatItCannotEditAndLeavesTheFileAsItWas)
{
    TrackShape plain;
    TrackShape noEdits;
    noEdits.hasEditList = false;
    TrackShape onlyEmpty;
    onlyEmpty.edits = {{-1, 480}};
    TrackShape emptyTrack;
    emptyTrack.mediaTimescale = 0;
    emptyTrack.mediaDuration = 0;
    QByteArray overlong = movie({plain});
    // Overwrites the trak's size field, so that the box claims to reach far past the moov around
    // it.
    overlong.replace(overlong.indexOf("trak") - 4, 4, be32(1'000'000));
    const QByteArray twoMovies = movie({plain}) + box("moov", QByteArray());
    struct Case {
        const char* name;
        QByteArray file;
        MovieEditor::TrackEdit edit;
    };
    // The cut-off file keeps 60 bytes: ftyp and free take 40, which leaves 20 of moov, and its
    // size points past the end. The edit past the media's end is too long by one: 1024 + 48001 =
    // 49025 against 49024.
    const Case cases[] = {
        {"no movie box",
         box("ftyp", QByteArray(8, '\0')) + box("mdat", QByteArray(8, 'x')),
         {0, 1024, 48000}},
        {"two movie boxes", twoMovies, {0, 1024, 48000}},
        {"a box past its parent", overlong, {0, 1024, 48000}},
        {"a cut-off file", movie({plain}).left(60), {0, 1024, 48000}},
        {"no such track", movie({plain}), {1, 1024, 48000}},
        {"no edit list", movie({noEdits}), {0, 1024, 48000}},
        {"no media edit", movie({onlyEmpty}), {0, 1024, 48000}},
        {"past the media's end", movie({plain}), {0, 1024, 48001}},
        {"negative start", movie({plain}), {0, -1, 48000}},
        {"a track without samples", movie({emptyTrack}), {0, 1024, 48000}},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.write(c.file);
        const Status edited = MovieEditor::setTrackEdits(fixture.path, {c.edit});
        ASSERT_FALSE(edited) << c.name;
        EXPECT_EQ(edited.error().code(), MediaErrors::CannotWriteFile) << c.name;
        EXPECT_EQ(fixture.read(), c.file) << c.name;
    }
}

// A track that got no samples (its media has no timescale) once made every other track's edit fail.
TEST(MovieEditor, EditsATrackBesideOneWithoutSamples)
{
    Fixture fixture;
    TrackShape empty;
    empty.mediaTimescale = 0;
    empty.mediaDuration = 0;
    empty.edits = {{0, 0}};
    fixture.write(movie({empty, TrackShape()}));
    // Track 0 has a timescale of 0, which no duration can be converted with, so it must not hinder
    // an edit of track 1.
    const Status edited = MovieEditor::setTrackEdits(fixture.path, {{1, 1024, 48000}});
    ASSERT_TRUE(edited) << edited.error().localizedDescription().toStdString();
    EXPECT_EQ(fieldAfter(fixture.read(), "elst", 12, 4, 1), 1024u);
}

TEST(MovieEditor, TakesOutTracksWithoutSamplesAndMovesNothingElse)
{
    Fixture fixture;
    TrackShape video;
    video.mediaTimescale = 3000;
    TrackShape empty;
    empty.mediaTimescale = 0;
    empty.mediaDuration = 0;
    empty.sampleDescriptions = 0;
    const QByteArray original = movie({video, empty, TrackShape()});
    fixture.write(original);

    const Result<int> removed = MovieEditor::removeTracksWithoutSamples(fixture.path);
    ASSERT_TRUE(removed) << removed.error().localizedDescription().toStdString();
    EXPECT_EQ(*removed, 1);
    const QByteArray bytes = fixture.read();
    ASSERT_EQ(bytes.size(), original.size());
    const qsizetype moovAt = original.indexOf("moov") - 4;
    const qsizetype mdatAt = original.indexOf("mdat") - 4;
    EXPECT_EQ(bytes.mid(mdatAt), original.mid(mdatAt)) << "the media stays where it was";
    // The count covers every byte of the file, so freed space must not keep the removed track's
    // type either.
    EXPECT_EQ(bytes.count("trak"), 2);
    EXPECT_EQ(fieldAfter(bytes, "mdhd", 12, 4, 0), 3000u) << "the video track is still first";
    const quint64 moovSize = fieldAfter(bytes, "moov", -8, 4);
    const qsizetype freeAt = moovAt + qsizetype(moovSize);
    EXPECT_EQ(bytes.mid(freeAt + 4, 4), QByteArray("free"));
    // The shorter moov and the free box behind it must fill the old gap up to mdat exactly.
    // Occurrence 1 skips the free box that movie() puts in front.
    EXPECT_EQ(moovSize + fieldAfter(bytes, "free", -8, 4, 1), quint64(mdatAt - moovAt));
    // A movie that has none left is not touched.
    EXPECT_EQ(*MovieEditor::removeTracksWithoutSamples(fixture.path), 0);
    EXPECT_EQ(fixture.read(), bytes);
    // Edits still find the tracks as the file now has them.
    ASSERT_TRUE(MovieEditor::setTrackEdits(fixture.path, {{1, 1024, 48000}}));
    // The audio was track 2 before the removal and is track 1 now.
    EXPECT_EQ(fieldAfter(fixture.read(), "elst", 12, 4, 1), 1024u);
}

TEST(MovieEditor, RefusesToMendATrackItCannotReadAndLeavesTheFileAsItWas)
{
    TrackShape noDescription;
    QByteArray file = movie({noDescription});
    // Renaming stbl hides the sample descriptions while all box sizes still add up. Not finding
    // them must count as an error, and not as a track without samples that may be taken out.
    file.replace(file.indexOf("stbl"), 4, "xxxx");
    Fixture fixture;
    fixture.write(file);
    const Result<int> removed = MovieEditor::removeTracksWithoutSamples(fixture.path);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().code(), MediaErrors::CannotWriteFile);
    EXPECT_EQ(fixture.read(), file);
}
