#include "app/preferences/RecordingPreferencesViewController.h"

#include "app/canvas/CaptureCountdownLayerController.h"
#include "ui_RecordingPreferencesViewController.h"

#include <QRegularExpressionValidator>

RecordingPreferencesViewController::RecordingPreferencesViewController(
    std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RecordingPreferencesViewController>())
    , m_preferences(std::move(defaults))
{
    m_ui->setupUi(this);
    // Digits only, and an empty field is acceptable: a validator that holds it back would keep the field
    // from finishing its edit, and the empty entry from being stored as the default length.
    const int digits = int(QString::number(CaptureCountdownLayerController::maximumDuration).size());
    m_ui->countdownSecondsField->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), m_ui->countdownSecondsField));
    m_ui->countdownSecondsField->setText(m_preferences.countdownText());
    connect(m_ui->countdownSecondsField, &QLineEdit::editingFinished, this,
            &RecordingPreferencesViewController::countdownChanged);
}

RecordingPreferencesViewController::~RecordingPreferencesViewController()
{
    // The field loses its focus while the widgets go, and would finish its edit into this half-gone pane.
    disconnect(m_ui->countdownSecondsField, nullptr, this, nullptr);
}

QLineEdit* RecordingPreferencesViewController::countdownSecondsField() const
{
    return m_ui->countdownSecondsField;
}

void RecordingPreferencesViewController::countdownChanged()
{
    m_ui->countdownSecondsField->setText(m_preferences.storeCountdown(m_ui->countdownSecondsField->text()));
}
