#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What the root-owned helper tells the installer that ran it, on its standard output after "ready":
// one line per log entry ("log " and the text), and after a refusal one line "refused " and the reason,
// with any line break inside a text made a blank. Its exit status is 0 when the update is installed.
//
// Threads: any; everything is pure.
class ZQUpdatePrivilegedReport {
public:
    static QByteArray logLine(const QString& text);
    static QByteArray refusalLine(const QString& reason);

    struct Parsed {
        QStringList log;
        std::optional<QString> refusal;
    };
    // Lines of another form are kept as log entries; a last line cut off by the output's limit as well.
    static Parsed parse(const QByteArray& output);
};
