/*
 * Shows the countdown length in a text field and stores it when editing finishes. The preferences
 * object converts between text and setting in both directions, so the view keeps no copy of the
 * value.
 */
#include "app/RecordingPreferencesViewController.h"

#include "app/CaptureCountdownLayerController.h"
#include "ui_RecordingPreferencesViewController.h"

#include <QIntValidator>

RecordingPreferencesViewController::RecordingPreferencesViewController(
    std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RecordingPreferencesViewController>())
    , m_preferences(std::move(defaults))
{
    m_ui->setupUi(this);
    // The field owns the validator. QLineEdit does not emit editingFinished for text the validator
    // rejects, so an empty field is not stored.
    m_ui->countdownSecondsField->setValidator(new QIntValidator(
        0, int(CaptureCountdownLayerController::maximumDuration), m_ui->countdownSecondsField));
    m_ui->countdownSecondsField->setText(m_preferences.countdownText());
    connect(m_ui->countdownSecondsField, &QLineEdit::editingFinished, this,
            &RecordingPreferencesViewController::countdownChanged);
}

RecordingPreferencesViewController::~RecordingPreferencesViewController() = default;

QLineEdit* RecordingPreferencesViewController::countdownSecondsField() const
{
    return m_ui->countdownSecondsField;
}

void RecordingPreferencesViewController::countdownChanged()
{
    // The field is set to the text storeCountdown() returns, which may differ from what was typed.
    // setText() does not emit editingFinished, so this cannot loop.
    m_ui->countdownSecondsField->setText(m_preferences.storeCountdown(m_ui->countdownSecondsField->text()));
}
