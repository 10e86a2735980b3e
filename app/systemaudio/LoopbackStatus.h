#pragma once

#include "app/systemaudio/LoopbackDriver.h"

#include <QString>
#include <optional>

// What the audio pane shows of the loopback driver, decided without widgets: the version line, whether
// the driver counts as installed (which the Install/Uninstall button acts on) and whether an update is
// offered. Versions are compared number by number, so "1.10" is after "1.9".
class LoopbackStatus {
public:
    static LoopbackStatus read(const LoopbackDriver& driver);

    bool installed() const { return m_installed; }
    QString versionText() const { return m_versionText; }
    QString installButtonTitle() const;
    // Whether the update button shows; none when the pane leaves it as it is (no driver installed).
    std::optional<bool> updateButtonVisible() const;
    // Whether the installer should be offered as an update.
    bool updateOffered() const { return m_updateOffered; }

    // Negative, zero or positive as `a` orders before, with or after `b`: dot-separated parts in turn, a
    // missing part counting as 0; within a part, runs of digits as numbers and other text by character.
    static int compareVersions(const QString& a, const QString& b);

private:
    bool m_installed = false;
    QString m_versionText;
    bool m_updateOffered = false;
};
