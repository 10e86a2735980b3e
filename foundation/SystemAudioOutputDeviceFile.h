#pragma once

#include "platform/core/Result.h"

#include <QString>

// The record of which output device was the default before system audio took over
// ("oldDefaultOutputDeviceUID") and which took its place ("newDefaultOutputDeviceUID"): a property list
// in a private folder of the user ($XDG_RUNTIME_DIR/com.tobrenix.quillmote, or the application's private
// temporary folder when there is no runtime folder), mode 0600, replaced whole. The audio companion
// reads it to put the old device back when the application ends without doing so.
//
// Threads: any thread.
class SystemAudioOutputDeviceFile {
public:
    struct Contents {
        QString oldDefaultOutputDeviceUID;
        QString newDefaultOutputDeviceUID;
    };

    static inline const QString FileName = QStringLiteral("Quillmote Orvanta Audio Output Device UID");

    // The file's path; its folder is made (0700) and checked first.
    static platform::Result<QString> path();
    static platform::Status write(const Contents& contents);
    static platform::Result<Contents> read();
};
