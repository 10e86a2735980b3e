#pragma once

#include <QString>
#include <optional>

// The user's own PulseAudio configuration (~/.config/pulse/default.pa). PulseAudio reads it instead of
// the system's, so the loopback fragment folder is read only when this file includes it; a file the
// user wrote without that line keeps the loopback device from ever appearing, whatever restarts.
//
// Threads: any.
class PulseUserConfiguration {
public:
    struct MissingInclude {
        QString configurationPath;
        QString line; // what to add: ".include <fragment folder>"
    };

    // None when there is no such file (the system's configuration reads the folder) or it includes it.
    static std::optional<MissingInclude> missingInclude(const QString& configurationPath,
                                                        const QString& fragmentFolder);
    // The same for this user's configuration folder.
    static std::optional<MissingInclude> missingIncludeForThisUser();
};
