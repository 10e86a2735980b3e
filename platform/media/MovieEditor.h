#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace platform {

// Changes, in place, which part of its media each track of a finished movie plays: the media time of
// the track's edit (for example past an encoder's priming) and how long the edit lasts. The movie's
// header keeps its size, so nothing else in the file moves; each track's duration follows its edits.
// The movie's duration is left as written: qtdemux (1.22) ends a track once a sample's media time
// passes the movie's duration, so a movie no longer than its edits would lose the last partial frame
// of a track whose edit starts past its media's beginning.
// Only what the muxer writes is expected (one top-level movie box, each track with an edit list whose
// last edit maps media); anything else is refused with an error that names what is wrong, and the
// file is then left as it was.
class MovieEditor {
public:
    struct TrackEdit {
        int track = 0;         // index among the movie's tracks, in file order
        qint64 mediaStart = 0; // in the track's media timescale
        qint64 duration = 0;   // media played from there, in the track's media timescale
    };

    static Status setTrackEdits(const QString& path, const std::vector<TrackEdit>& edits);
};

} // namespace platform
