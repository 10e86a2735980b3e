#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace platform {

// Mends, in place, the header of a movie the muxer has finished; anything other than what the muxer
// writes (one top-level movie box, each track with an edit list whose last edit maps media) is refused
// with an error that names what is wrong, and the file is then left as it was.
//
// Edits change which part of its media each track plays: the media time of the track's edit (for
// example past an encoder's priming) and how long the edit lasts; each track's duration follows its
// edits. The media never moves. The new header is written beside the old one and flushed to disk before
// one small write makes it the file's (the old one becomes free space): into the free space after the
// old header, or after the file's end when the old header is last; a header with neither (an index at
// the front, media after it) goes into an edited copy that is flushed and renamed over the movie. A
// failure at any step leaves the movie playing with its old header. The movie's duration is left as
// written: qtdemux (1.22) ends a track once a sample's media time passes the movie's duration, so a
// movie no longer than its edits would lose the last partial frame of a track whose edit starts past its
// media's beginning.
class MovieEditor {
public:
    struct TrackEdit {
        int track = 0;         // index among the movie's tracks, in file order
        qint64 mediaStart = 0; // in the track's media timescale
        qint64 duration = 0;   // media played from there, in the track's media timescale
        // An encoder may stamp its last frames shorter than the samples it was given, so a count of those
        // can run past the media's end: when set, such a duration is cut at the end instead of refused.
        bool endsAtMediaEnd = false;
    };

    static Status setTrackEdits(const QString& path, const std::vector<TrackEdit>& edits);

    // Takes out, in place, every track whose media never got a format (a stream that delivered
    // nothing: its sample description is empty, which players refuse as a corrupt movie), and gives how
    // many went, written as above. Track indices above follow the file as it is when each call is made.
    static Result<int> removeTracksWithoutSamples(const QString& path);
};

} // namespace platform
