#pragma once

#include "app/preferences/RecordingPreferences.h"

#include <QWidget>
#include <memory>

class QLineEdit;

namespace Ui {
class RecordingPreferencesViewController;
}

// The "recording" pane: the countdown length, stored when the field's entry ends.
//
// Threads: main thread only.
class RecordingPreferencesViewController : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPreferencesViewController(std::shared_ptr<platform::UserDefaults> defaults,
                                                QWidget* parent = nullptr);
    ~RecordingPreferencesViewController() override;

    QLineEdit* countdownSecondsField() const;
    void countdownChanged();

private:
    std::unique_ptr<Ui::RecordingPreferencesViewController> m_ui;
    RecordingPreferences m_preferences;
};
