#pragma once

#include "platform/ui/Alert.h"
#include "update/ZQUpdateExport.h"

#include <QString>
#include <Qt>
#include <optional>

class ZQUpdateAppUpdate;
class ZQUpdateHost;

// What the update panel shows for an update, without a widget: the title, the version line, and the
// status line's table (status text, the two buttons, the progress bar) by the update's state.
//
// Threads: main thread only, like the update it reads.
class ZQUPDATE_EXPORT ZQUpdatePanelModel {
public:
    enum class State { NotDownloadable, Installing, Installed, Downloaded, Downloading, Downloadable };

    // A button's title and enabled state; what is none keeps what the button had.
    struct Button {
        std::optional<QString> title;
        std::optional<bool> enabled;
    };
    struct Status {
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft;
        Button main;
        Button second;
        bool progressShown = false;
    };
    // The version line: with two or more updates a bold line above the sentence, as rich text built
    // from escaped pieces; otherwise the sentence, as plain text.
    struct VersionLine {
        QString text;
        Qt::TextFormat format = Qt::PlainText;
    };

    static constexpr unsigned ConsiderUpdatingSoonCount = 5;

    // The first state of the table that matches.
    static State state(const ZQUpdateAppUpdate& update);
    static Status status(const ZQUpdateAppUpdate& update, bool allowsDownloadingInBackground);

    static QString title(const ZQUpdateHost& host);
    static VersionLine versionLine(const ZQUpdateHost& host, const ZQUpdateAppUpdate& update,
                                   unsigned numberOfUpdatesAvailable);
    // The alert shown before a downloadable update is dismissed while many updates are waiting.
    static std::optional<platform::Alert> dismissAlert(const ZQUpdateHost& host,
                                                       const ZQUpdateAppUpdate& update,
                                                       unsigned numberOfUpdatesAvailable);
};
