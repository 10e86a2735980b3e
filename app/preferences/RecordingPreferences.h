#pragma once

#include <QString>
#include <memory>

namespace platform {
class UserDefaults;
}

// The recording pane's value, without widgets: the countdown length stored under "countdownSeconds".
// An entry that is empty, not a number or 0 stores 3; one above the countdown's maximum stores the
// maximum, and one below 0 stores 3, so the setting always holds a length the countdown accepts.
class RecordingPreferences {
public:
    explicit RecordingPreferences(std::shared_ptr<platform::UserDefaults> defaults);

    // The text the field shows for the stored value.
    QString countdownText() const;
    // Stores the field's entry and returns the text the field should show now.
    QString storeCountdown(const QString& entry);

private:
    std::shared_ptr<platform::UserDefaults> m_defaults;
};
