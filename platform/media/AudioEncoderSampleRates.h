#pragma once

#include "platform/core/Result.h"

#include <QList>
#include <QtGlobal>

namespace platform {

// The sample rates an installed audio encoder takes, by the format id of its output ('aac ' is the AAC
// encoder the movie writer and the export session use): the whole-number rates its input accepts, in
// ascending order. Spans of rates are left out. Fails when no encoder of that format is installed.
//
// Threads: any; it reads the plugin registry only.
class AudioEncoderSampleRates {
public:
    static Result<QList<int>> forFormat(quint32 formatId);
};

} // namespace platform
