/*
 * Edits the index of a finished movie file without moving its media: it drops tracks that never
 * got a sample description, or points tracks' edit lists at a part of their media. Both operations
 * find the one top-level moov box, read it into memory, change that and hand it to
 * replaceMovieBox(), which writes it into free space behind the old one or, failing that, into a
 * copy of the file. Because the media stays where it is, the absolute chunk offsets in the sample
 * tables stay right. Helpers report trouble by throwing Failure, which the two public methods turn
 * into errors.
 */
#include "platform/media/MovieEditor.h"

#include "platform/media/MediaErrors.h"
#include "platform/media/MediaLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gst/gst.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace platform {

namespace {

// The header of a movie with hours of samples stays far below this; a larger box is not ours.
constexpr qint64 MaximumHeaderSize = 512LL * 1024 * 1024;

// Positions count from the start of whatever was parsed: the file for the boxes of findMovieBox(),
// the movie box's own bytes for those read from memory. Mixing the two would address the wrong
// bytes.
struct Box {
    QByteArray type;
    qint64 begin = 0;   // first byte of the box
    qint64 payload = 0; // first byte after its header
    qint64 end = 0;     // one past its last byte
};

class Failure {
public:
    explicit Failure(QString reason)
        : reason(std::move(reason))
    {}
    QString reason;
};

quint64 readUnsigned(const QByteArray& data, qint64 at, int bytes)
{
    if (at < 0 || at + bytes > data.size())
        throw Failure(QStringLiteral("a field at byte %1 lies outside its box").arg(at));
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return bytes == 8 ? qFromBigEndian<quint64>(p) : qFromBigEndian<quint32>(p);
}

void writeUnsigned(QByteArray& data, qint64 at, int bytes, quint64 value)
{
    if (at < 0 || at + bytes > data.size())
        throw Failure(QStringLiteral("a field at byte %1 lies outside its box").arg(at));
    // A 32-bit field is not widened, since that would shift all that follows it; a value too large
    // for it is refused instead of cut.
    if (bytes == 4 && value > std::numeric_limits<quint32>::max())
        throw Failure(QStringLiteral("the value %1 does not fit its 32-bit field").arg(value));
    auto* p = reinterpret_cast<uchar*>(data.data() + at);
    if (bytes == 8)
        qToBigEndian<quint64>(value, p);
    else
        qToBigEndian<quint32>(quint32(value), p);
}

// Parses the box header at `at`, which must end by `limit`; `header` holds its first 16 bytes.
Box parseBox(const QByteArray& header, qint64 at, qint64 limit)
{
    if (header.size() < 8 || at + 8 > limit)
        throw Failure(QStringLiteral("a box header at byte %1 is cut off").arg(at));
    const auto* p = reinterpret_cast<const uchar*>(header.constData());
    quint64 size = qFromBigEndian<quint32>(p);
    Box box{header.mid(4, 4), at, at + 8, 0};
    // A size of 1 means that a 64-bit size follows the type: at byte 100 with 5000 there, the
    // payload begins at 116 and the box ends at 5100. A size of 0 means up to the limit: at byte
    // 100 with a limit of 900 the size is 800.
    if (size == 1) {
        if (header.size() < 16 || at + 16 > limit)
            throw Failure(QStringLiteral("a box header at byte %1 is cut off").arg(at));
        size = qFromBigEndian<quint64>(p + 8);
        box.payload = at + 16;
    } else if (size == 0) {
        size = quint64(limit - at);
    }
    // A box is at least as long as its header, so walks over boxes always advance and end.
    // Comparing as unsigned also turns down 64-bit sizes that would become negative in the
    // conversion below.
    if (size < quint64(box.payload - at) || size > quint64(limit - at))
        throw Failure(QStringLiteral("the box \u201c%1\u201d at byte %2 runs past its parent")
                          .arg(QString::fromLatin1(box.type))
                          .arg(at));
    box.end = at + qint64(size);
    return box;
}

// Boxes must fill the range exactly: leftover bytes too short for a header make parseBox() throw.
// An empty range gives no boxes.
std::vector<Box> children(const QByteArray& data, qint64 begin, qint64 end)
{
    std::vector<Box> boxes;
    for (qint64 at = begin; at < end;) {
        boxes.push_back(parseBox(data.mid(at, 16), at, end));
        at = boxes.back().end;
    }
    return boxes;
}

std::optional<Box> child(const QByteArray& data, const Box& parent, const char* type)
{
    for (const Box& box : children(data, parent.payload, parent.end))
        if (box.type == type)
            return box;
    return std::nullopt;
}

Box requiredChild(const QByteArray& data, const Box& parent, const char* type)
{
    if (auto found = child(data, parent, type))
        return *found;
    throw Failure(QStringLiteral("the box \u201c%1\u201d has no \u201c%2\u201d")
                      .arg(QString::fromLatin1(parent.type), QString::fromLatin1(type)));
}

// A full box's field: `at32`/`at64` are its offsets after the version and flags in versions 0 and 1.
struct FullBoxField {
    qint64 offset;
    int bytes;
};

// Version 1 widens times and durations to 8 bytes, which also shifts the fields after them; wide
// tells whether this field itself grows. For a version 1 mdhd with its payload at 108, the
// duration is at 108 + 4 + 20 = 132 and takes 8 bytes.
FullBoxField versionedField(const QByteArray& data, const Box& box, qint64 at32, qint64 at64, bool wide)
{
    const quint64 version = readUnsigned(data, box.payload, 4) >> 24;
    if (version > 1)
        throw Failure(QStringLiteral("the box \u201c%1\u201d has version %2")
                          .arg(QString::fromLatin1(box.type))
                          .arg(version));
    const qint64 fields = box.payload + 4;
    return version == 1 ? FullBoxField{fields + at64, wide ? 8 : 4} : FullBoxField{fields + at32, 4};
}

// Two times come before the timescale, 4 bytes each in version 0 and 8 in version 1, hence the
// offsets 8 and 16; the timescale itself has 4 bytes in both. Zero is refused, as it would scale
// each edit to no length.
quint64 timescaleOf(const QByteArray& data, const Box& box)
{
    const FullBoxField field = versionedField(data, box, 8, 16, false);
    const quint64 timescale = readUnsigned(data, field.offset, field.bytes);
    if (timescale == 0)
        throw Failure(
            QStringLiteral("the box \u201c%1\u201d has a timescale of 0").arg(QString::fromLatin1(box.type)));
    return timescale;
}

// mdhd: creation, modification, timescale, duration.
FullBoxField mediaDurationField(const QByteArray& data, const Box& mdhd)
{
    return versionedField(data, mdhd, 12, 20, true);
}

// tkhd: creation, modification, track id, reserved, duration.
FullBoxField trackDurationField(const QByteArray& data, const Box& tkhd)
{
    return versionedField(data, tkhd, 16, 24, true);
}

struct Track {
    Box header;   // tkhd
    Box editList; // elst, or an empty type when the track has none
    quint64 mediaTimescale = 0;
    quint64 mediaDuration = 0;
};

Track readTrack(const QByteArray& data, const Box& trak)
{
    Track track;
    track.header = requiredChild(data, trak, "tkhd");
    if (const auto edts = child(data, trak, "edts"))
        if (const auto elst = child(data, *edts, "elst"))
            track.editList = *elst;
    const Box mdhd = requiredChild(data, requiredChild(data, trak, "mdia"), "mdhd");
    // A track that got no samples has no timescale; only a track that is edited needs one.
    const FullBoxField timescale = versionedField(data, mdhd, 8, 16, false);
    track.mediaTimescale = readUnsigned(data, timescale.offset, timescale.bytes);
    const FullBoxField duration = mediaDurationField(data, mdhd);
    track.mediaDuration = readUnsigned(data, duration.offset, duration.bytes);
    return track;
}

// Points the track's last media edit at the edit's media and gives the track's new duration.
quint64 applyEdit(QByteArray& data, const Track& track, const MovieEditor::TrackEdit& edit,
                  quint64 movieTimescale)
{
    if (track.editList.type.isEmpty())
        throw Failure(QStringLiteral("track %1 has no edit list").arg(edit.track));
    if (track.mediaTimescale == 0)
        throw Failure(QStringLiteral("track %1 has a media timescale of 0").arg(edit.track));
    quint64 duration = quint64(std::max<qint64>(edit.duration, 0));
    // With endsAtMediaEnd a duration that is too long is cut to what is left: from 1000 in 48000
    // units of media, 48000 becomes 47000. Without it the check below refuses the same edit.
    if (edit.endsAtMediaEnd && edit.mediaStart >= 0 && quint64(edit.mediaStart) < track.mediaDuration)
        duration = std::min(duration, track.mediaDuration - quint64(edit.mediaStart));
    if (edit.mediaStart < 0 || duration == 0 || quint64(edit.mediaStart) + duration > track.mediaDuration)
        throw Failure(QStringLiteral("track %1 has %2 units of media, which cannot play %3 from %4")
                          .arg(edit.track)
                          .arg(track.mediaDuration)
                          .arg(edit.duration)
                          .arg(edit.mediaStart));
    const Box& elst = track.editList;
    const bool wide = (readUnsigned(data, elst.payload, 4) >> 24) == 1;
    const int width = wide ? 8 : 4;
    // An entry is a duration, a media time and a 4-byte rate, so 12 bytes in version 0 and 20 in
    // version 1.
    const qint64 entrySize = 2 * width + 4;
    const quint64 count = readUnsigned(data, elst.payload + 4, 4);
    const qint64 first = elst.payload + 8;
    if (count == 0 || first + qint64(count) * entrySize > elst.end)
        throw Failure(QStringLiteral("the edit list of track %1 has %2 entries that do not fit it")
                          .arg(edit.track)
                          .arg(count));
    // A media time of -1 marks an empty edit, which delays the track. The 32-bit form goes through
    // qint32 so that 0xFFFFFFFF reads as -1 and not as 4294967295.
    const auto mediaTimeAt = [&](quint64 index) {
        const quint64 raw = readUnsigned(data, first + qint64(index) * entrySize + width, width);
        return wide ? qint64(raw) : qint64(qint32(quint32(raw)));
    };
    std::optional<quint64> mediaEdit;
    for (quint64 index = 0; index < count; ++index)
        if (mediaTimeAt(index) >= 0)
            mediaEdit = index;
    if (!mediaEdit)
        throw Failure(QStringLiteral("the edit list of track %1 maps no media").arg(edit.track));
    const qint64 entry = first + qint64(*mediaEdit) * entrySize;
    // An entry's duration is in movie units and its media time in media units: 47000 at 48000 per
    // second becomes 979 at a movie timescale of 1000. The scaling function keeps the product from
    // overflowing 64 bits.
    const quint64 segment = gst_util_uint64_scale_round(duration, movieTimescale, track.mediaTimescale);
    writeUnsigned(data, entry, width, segment);
    writeUnsigned(data, entry + width, width, quint64(edit.mediaStart));
    // The track lasts as long as all its entries together, so an empty edit of 200 before the 979
    // gives 1179.
    quint64 total = 0;
    for (quint64 index = 0; index < count; ++index)
        total += readUnsigned(data, first + qint64(index) * entrySize, width);
    return total;
}

QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        throw Failure(file.errorString());
    QByteArray data = file.read(length);
    if (data.size() != length)
        throw Failure(QStringLiteral("the file ends inside the box at byte %1").arg(offset));
    return data;
}

struct MovieBox {
    Box movie;
    std::optional<Box> next; // the top-level box that follows it
};

// Reads at most 16 bytes of each top-level box, so the size of the media data does not matter. The
// walk goes on after the movie box to detect a second one and to remember what follows the first,
// where replaceAfter() looks for free space.
MovieBox findMovieBox(QFile& file)
{
    const qint64 size = file.size();
    std::optional<Box> movie;
    std::optional<Box> next;
    for (qint64 at = 0; at < size;) {
        const Box box = parseBox(readAt(file, at, std::min<qint64>(16, size - at)), at, size);
        if (box.type == "moov") {
            if (movie)
                throw Failure(QStringLiteral("the file has more than one movie box"));
            movie = box;
        } else if (movie && !next) {
            next = box;
        }
        at = box.end;
    }
    if (!movie)
        throw Failure(QStringLiteral("the file has no movie box"));
    if (movie->end - movie->begin > MaximumHeaderSize)
        throw Failure(QStringLiteral("the movie box is %1 bytes long").arg(movie->end - movie->begin));
    return {*movie, next};
}

QByteArray boxHeader(qint64 size, const char* type)
{
    QByteArray header(8, '\0');
    writeUnsigned(header, 0, 4, quint64(size));
    header.replace(4, 4, type);
    return header;
}

void writeAt(QFile& file, qint64 offset, const QByteArray& data)
{
    if (!file.seek(offset) || file.write(data) != data.size() || !file.flush())
        throw Failure(file.errorString());
}

void syncFile(QFile& file)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw Failure(QStringLiteral("the file cannot be flushed to disk: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// A rename is a change to the folder, so it is sure to last through a power cut only once the
// folder itself is synced.
void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    // Kept before close(), which may overwrite it.
    const int error = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    if (!synced)
        throw Failure(QStringLiteral("the folder cannot be flushed to disk: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(error))));
}

// Puts the new movie box in the free space right after the old one, or after the file's end when the
// old one is last, still inside a free box; then one 8-byte write turns the old box and that free box's
// header into one free box, so that the new one follows it. Until that write the old index is the
// file's, and a failure before it leaves the file's boxes as they were.
bool replaceAfter(QFile& file, const MovieBox& found, const QByteArray& movie)
{
    const Box& old = found.movie;
    const qint64 originalSize = file.size();
    qint64 regionHeader = 0; // the bytes of the free box's header the switch swallows
    if (!found.next) {
        if (old.end != originalSize)
            return false;
        regionHeader = 8;
        try {
            // The new movie box starts out as the content of a free box, which readers skip, so
            // the file stays valid with the old index in force.
            writeAt(file, old.end, boxHeader(8 + movie.size(), "free") + movie);
            syncFile(file);
        } catch (const Failure&) {
            if (!file.resize(originalSize))
                qCWarning(lcMedia) << "A movie keeps a free box cut short at its end:" << file.errorString();
            throw;
        }
    } else {
        const Box& space = *found.next;
        // With 1000 bytes of free payload and a movie box of 700, 300 are left and get a free
        // header of their own. A rest of 1 to 7 bytes cannot hold a header and a negative one
        // means no room, so both go to the copy.
        const qint64 rest = space.end - space.payload - movie.size();
        if (space.type != "free" || (rest != 0 && rest < 8))
            return false;
        regionHeader = space.payload - space.begin;
        writeAt(file, space.payload, rest > 0 ? movie + boxHeader(rest, "free") : movie);
        // The new index must be on disk before the switch, or a power cut could leave the file
        // pointing at bytes never written.
        syncFile(file);
    }
    // An old box of 5000 bytes and a swallowed header of 8 become one free box of 5008, and a
    // reader then lands on the new movie box.
    writeAt(file, old.begin, boxHeader(old.end - old.begin + regionHeader, "free"));
    syncFile(file);
    return true;
}

// Writes a copy with the new movie box in the old one's place, then puts it over the movie.
void replaceByCopy(QFile& file, const MovieBox& found, const QByteArray& movie)
{
    const QString path = file.fileName();
    const QFileInfo info(path);
    // In the same folder, and so on the same file system, because rename() cannot replace a file
    // across file systems.
    const QString copyPath = info.dir().filePath(QStringLiteral(".%1.editing").arg(info.fileName()));
    // QFile::copy() does not overwrite, so what an interrupted edit left behind has to go first.
    if (QFile::exists(copyPath) && !QFile::remove(copyPath))
        throw Failure(QStringLiteral("an earlier edit's copy cannot be removed"));
    try {
        if (!QFile::copy(path, copyPath))
            throw Failure(QStringLiteral("the movie cannot be copied to be edited"));
        QFile copy(copyPath);
        if (!copy.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw Failure(copy.errorString());
        // Movie box and filler together are as long as the old box, so the bytes behind it stay
        // where they are.
        writeAt(copy, found.movie.begin, movie);
        syncFile(copy);
        copy.close();
        if (::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(path).constData()) != 0)
            throw Failure(QStringLiteral("the edited copy cannot replace the movie: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    } catch (const Failure&) {
        if (QFile::exists(copyPath) && !QFile::remove(copyPath))
            qCWarning(lcMedia) << "Cannot remove the copy of a movie whose edit failed:" << copyPath;
        throw;
    }
    syncFolder(info.absolutePath());
}

// `movie` is the new movie box, as long as the old one or shorter (a free box then fills the rest in
// the file's copy). The file holds the old index or the new one, never a mix, whatever fails.
void replaceMovieBox(QFile& file, const MovieBox& found, QByteArray movie, const QByteArray& filler)
{
    if (replaceAfter(file, found, movie))
        return;
    replaceByCopy(file, found, movie + filler);
}

// All edits are made in memory first, so a failure in one of them leaves the file untouched. They
// overwrite fields without changing a box's size, which keeps the positions in tracks valid from
// one edit to the next.
void edit(QFile& file, const std::vector<MovieEditor::TrackEdit>& edits)
{
    const MovieBox found = findMovieBox(file);
    const Box& movieBox = found.movie;
    QByteArray data = readAt(file, movieBox.begin, movieBox.end - movieBox.begin);
    const Box moov = parseBox(data.left(16), 0, data.size());
    const quint64 movieTimescale = timescaleOf(data, requiredChild(data, moov, "mvhd"));
    std::vector<Track> tracks;
    for (const Box& box : children(data, moov.payload, moov.end))
        if (box.type == "trak")
            tracks.push_back(readTrack(data, box));
    for (const MovieEditor::TrackEdit& trackEdit : edits) {
        // A track number is the place among the trak boxes, counted from 0, and not the id in
        // tkhd; removing empty tracks therefore renumbers those behind them.
        if (trackEdit.track < 0 || size_t(trackEdit.track) >= tracks.size())
            throw Failure(QStringLiteral("the movie has no track %1").arg(trackEdit.track));
        const Track& track = tracks[size_t(trackEdit.track)];
        const quint64 duration = applyEdit(data, track, trackEdit, movieTimescale);
        const FullBoxField field = trackDurationField(data, track.header);
        writeUnsigned(data, field.offset, field.bytes, duration);
    }
    replaceMovieBox(file, found, data, {});
}

// The muxer writes a track for every pad, also one whose stream never brought its format.
bool hasSampleDescription(const QByteArray& data, const Box& trak)
{
    const Box minf = requiredChild(data, requiredChild(data, trak, "mdia"), "minf");
    const Box stsd = requiredChild(data, requiredChild(data, minf, "stbl"), "stsd");
    return readUnsigned(data, stsd.payload + 4, 4) > 0;
}

// Rewrites the movie box without the tracks that have no sample description, a free box after it.
int removeEmptyTracks(QFile& file)
{
    const MovieBox found = findMovieBox(file);
    const Box& movieBox = found.movie;
    const QByteArray data = readAt(file, movieBox.begin, movieBox.end - movieBox.begin);
    const Box moov = parseBox(data.left(16), 0, data.size());
    QByteArray kept = data.left(moov.payload);
    int removed = 0;
    for (const Box& box : children(data, moov.payload, moov.end)) {
        if (box.type == "trak" && !hasSampleDescription(data, box)) {
            ++removed;
            continue;
        }
        kept += data.mid(box.begin, box.end - box.begin);
    }
    if (removed == 0)
        return 0;
    const bool wide = moov.payload == 16;
    // The header was copied with the old size, which is corrected in whichever field that header
    // uses. With 5000 bytes before and 4400 kept, the free box takes 600.
    writeUnsigned(kept, wide ? 8 : 0, wide ? 8 : 4, quint64(kept.size()));
    const qint64 freed = data.size() - kept.size();
    QByteArray freeBox(freed, '\0');
    writeUnsigned(freeBox, 0, 4, quint64(freed));
    freeBox.replace(4, 4, "free");
    replaceMovieBox(file, found, kept, freeBox);
    return removed;
}

} // namespace

// Gives the number of tracks removed, 0 when the file was left alone, or an error carrying the
// path and the reason.
Result<int> MovieEditor::removeTracksWithoutSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return MediaErrors::cannotWriteFile(path, file.errorString());
    try {
        return removeEmptyTracks(file);
    } catch (const Failure& failure) {
        return MediaErrors::cannotWriteFile(
            path, QStringLiteral("The movie\u2019s header cannot be mended: %1").arg(failure.reason));
    }
}

// One edit that cannot be applied fails the whole call, and none of the others reaches the file.
Status MovieEditor::setTrackEdits(const QString& path, const std::vector<TrackEdit>& edits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return MediaErrors::cannotWriteFile(path, file.errorString());
    try {
        edit(file, edits);
    } catch (const Failure& failure) {
        return MediaErrors::cannotWriteFile(
            path, QStringLiteral("The movie\u2019s header cannot be edited: %1").arg(failure.reason));
    }
    return {};
}

} // namespace platform
