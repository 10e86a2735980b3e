/*
 * Runs a caller's update operation against the panel, once before the sheet opens and then on each
 * timer tick. ok and cancel merely end the sheet with a return code; the end handler stops the
 * timer before it passes that code on.
 */
#include "app/viewing/ProgressPanel.h"

#include "platform/ui/ModalResponse.h"
#include "ui_ProgressPanel.h"

namespace {
constexpr int ContentWidth = 400;
constexpr std::chrono::seconds UpdateInterval(1);
} // namespace

ProgressPanel::ProgressPanel(QWidget* parent)
    : Panel(parent)
    , m_ui(std::make_unique<Ui::ProgressPanel>())
{
    m_ui->setupUi(this);
    m_updateTimer.setInterval(UpdateInterval);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &ProgressPanel::cancel);
}

ProgressPanel::~ProgressPanel() = default;

QWidget* ProgressPanel::theContentView() const
{
    return m_ui->theContentView;
}
QLabel* ProgressPanel::imageView() const
{
    return m_ui->imageView;
}
QLabel* ProgressPanel::descriptionField() const
{
    return m_ui->descriptionField;
}
QLabel* ProgressPanel::detailsField() const
{
    return m_ui->detailsField;
}
QProgressBar* ProgressPanel::progressIndicator() const
{
    return m_ui->progressIndicator;
}
QVBoxLayout* ProgressPanel::stackView() const
{
    return m_ui->stackView;
}
QPushButton* ProgressPanel::cancelButton() const
{
    return m_ui->cancelButton;
}

void ProgressPanel::update(const Update& update)
{
    if (update)
        update(*this);
    // The row is shown or hidden before the resize, since a hidden row does not count in the size
    // hint.
    m_ui->imageRow->setVisible(!m_ui->imageView->pixmap().isNull());
    resize(ContentWidth, m_ui->theContentView->sizeHint().height());
}

void ProgressPanel::beginSheet(QWidget* window, Update update, std::function<void(int)> completion)
{
    this->update(update);
    // Drops the operation of an earlier sheet, which would otherwise run alongside the new one at
    // each tick.
    disconnect(&m_updateTimer, &QTimer::timeout, this, nullptr);
    connect(&m_updateTimer, &QTimer::timeout, this, [this, update] { this->update(update); });
    m_updateTimer.start();
    Panel::beginSheet(window, [this, completion = std::move(completion)](int returnCode) {
        // The timer stops first, so no tick runs the operation once the completion has been told.
        m_updateTimer.stop();
        disconnect(&m_updateTimer, &QTimer::timeout, this, nullptr);
        if (completion)
            completion(returnCode);
    });
}

void ProgressPanel::ok()
{
    if (sheetParent())
        endSheet(platform::ModalResponse::OK);
}

void ProgressPanel::cancel()
{
    // Without a sheet there is nothing to end, so a repeated call does nothing.
    if (sheetParent())
        endSheet(platform::ModalResponse::Cancel);
}
