/*
 * Runs a modal dialog that starts as a busy message and can be turned into a result while its
 * modal loop is still running. runModal() resets the texts and the bar each time, then blocks. The
 * caller ends it with close(), or calls showUpToDate() and leaves the ending to the user. Both
 * close() and cancel() go through stop(), which uses m_running to end a run once.
 */
#include "update/ui/ZQUpdateCheckingPanel.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "ui_ZQUpdateCheckingPanel.h"
#include "update/ZQUpdateHost.h"

using platform::format;
using platform::localized;

ZQUpdateCheckingPanel* ZQUpdateCheckingPanel::updateCheckingPanel()
{
    return new ZQUpdateCheckingPanel;
}

ZQUpdateCheckingPanel::ZQUpdateCheckingPanel(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ZQUpdateCheckingPanel>())
{
    m_ui->setupUi(this);
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The size laid out in the form becomes the smallest one allowed.
    setMinimumSize(size());
    connect(m_ui->button, &QPushButton::clicked, this, &ZQUpdateCheckingPanel::buttonClicked);
}

ZQUpdateCheckingPanel::~ZQUpdateCheckingPanel() = default;

QLabel* ZQUpdateCheckingPanel::titleField() const
{
    return m_ui->titleField;
}
QLabel* ZQUpdateCheckingPanel::messageField() const
{
    return m_ui->messageField;
}
QPushButton* ZQUpdateCheckingPanel::button() const
{
    return m_ui->button;
}
QProgressBar* ZQUpdateCheckingPanel::progressIndicator() const
{
    return m_ui->progressIndicator;
}

int ZQUpdateCheckingPanel::runModal()
{
    m_ui->titleField->setText(localized("Checking for update\u2026"));
    m_ui->button->setText(localized("Cancel"));
    m_ui->messageField->hide();
    // An empty range makes Qt draw a busy bar, as a check has no measurable progress.
    m_ui->progressIndicator->setRange(0, 0);
    m_ui->progressIndicator->show();
    // Set before exec(), which returns only when the run is over; stop() needs the flag to know
    // that there is a loop to end.
    m_running = true;
    return exec();
}

void ZQUpdateCheckingPanel::stop(int code)
{
    // The flag is cleared before done(), so a nested or later call only hides the panel and cannot
    // set a second result code.
    const bool running = std::exchange(m_running, false);
    if (running)
        QDialog::done(code);
    hide();
}

void ZQUpdateCheckingPanel::close()
{
    stop(1);
}

void ZQUpdateCheckingPanel::cancel()
{
    stop(0);
}

void ZQUpdateCheckingPanel::buttonClicked()
{
    cancel(); // "Cancel" while checking, "OK" once up to date: both end the run with 0
}

void ZQUpdateCheckingPanel::showUpToDate()
{
    const QString name = ZQUpdateHost::host().name();
    m_ui->titleField->setText(format(localized("%@ is up to date."), name));
    m_ui->messageField->setText(format(localized("You are running the latest version of %@."), name));
    m_ui->button->setText(localized("OK"));
    // The shortcut has to follow setText(), because Qt replaces a button's shortcut whenever its
    // text is set.
    m_ui->button->setShortcut(QKeySequence(Qt::Key_Return));
    m_ui->button->setDefault(true);
    m_ui->messageField->show();
    // A non-empty range ends the busy state before the bar is hidden.
    m_ui->progressIndicator->setRange(0, 1);
    m_ui->progressIndicator->hide();
}
