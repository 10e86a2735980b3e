/*
 * Fills a combo box with the model's rows, storing the device id as the data of a device's row,
 * and turns the current row back into an id for the caller. Filling and preselecting run with the
 * combo box's signals blocked and then refresh the OK button directly, while a choice by the user
 * reaches the same refresh through the signal. OK closes the dialog with its own result code and
 * Cancel rejects it, so the caller looks at the code first and then at the selection.
 */
#include "recording/systemaudio/PlaythroughDeviceSelectionPanel.h"

#include "foundation/interfacekit/SelectItemWithRepresentedObject.h"
#include "foundation/interfacekit/ZQHelpTipPopover.h"
#include "recording/systemaudio/PlaythroughDeviceSelectionModel.h"
#include "recording/systemaudio/SystemAudioLogging.h"
#include "ui_PlaythroughDeviceSelectionPanel.h"

PlaythroughDeviceSelectionPanel::PlaythroughDeviceSelectionPanel(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PlaythroughDeviceSelectionPanel>())
{
    // The widgets exist only after setupUi(), so the connections and the first fill have to follow
    // it.
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    connect(m_ui->audioDevicesPopup, &QComboBox::currentIndexChanged, this,
            &PlaythroughDeviceSelectionPanel::popupChanged);
    connect(m_ui->okButton, &QPushButton::clicked, this, &PlaythroughDeviceSelectionPanel::ok);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->helpButton, &QToolButton::clicked, this,
            &PlaythroughDeviceSelectionPanel::helpButtonAction);
    reloadDevices();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// forward-declares that class.
PlaythroughDeviceSelectionPanel::~PlaythroughDeviceSelectionPanel() = default;

void PlaythroughDeviceSelectionPanel::reloadDevices()
{
    QComboBox& popup = *m_ui->audioDevicesPopup;
    // Clearing and refilling can emit currentIndexChanged for half-built lists; with the signals
    // blocked the button is set once, from the finished list.
    const QSignalBlocker quiet(popup);
    popup.clear();
    for (const PlaythroughDeviceSelectionModel::Item& item :
         PlaythroughDeviceSelectionModel::currentItems()) {
        if (item.isSeparator)
            popup.insertSeparator(popup.count());
        else if (item.deviceUID.isEmpty())
            popup.addItem(item.title);
        else
            popup.addItem(item.title, item.deviceUID);
    }
    updateOKButton();
}

void PlaythroughDeviceSelectionPanel::selectDevice(const QString& uid)
{
    const QSignalBlocker quiet(m_ui->audioDevicesPopup);
    selectItemWithRepresentedObject(*m_ui->audioDevicesPopup, uid);
    updateOKButton();
}

QString PlaythroughDeviceSelectionPanel::selectedDeviceUID() const
{
    const QVariant data = m_ui->audioDevicesPopup->currentData();
    return data.isValid() ? data.toString() : QString();
}

int PlaythroughDeviceSelectionPanel::runModal()
{
    return exec();
}

void PlaythroughDeviceSelectionPanel::open()
{
    // QDialog::open() is deliberately not called, so this call shows nothing and leaves only the
    // log line.
    qCWarning(lcSystemAudio, "The play-through device panel runs only application-modal, not as a sheet");
}

QComboBox* PlaythroughDeviceSelectionPanel::audioDevicesPopup() const
{
    return m_ui->audioDevicesPopup;
}

QPushButton* PlaythroughDeviceSelectionPanel::okButton() const
{
    return m_ui->okButton;
}

QToolButton* PlaythroughDeviceSelectionPanel::helpButton() const
{
    return m_ui->helpButton;
}

void PlaythroughDeviceSelectionPanel::ok()
{
    done(OKResponse);
}

void PlaythroughDeviceSelectionPanel::popupChanged()
{
    updateOKButton();
}

void PlaythroughDeviceSelectionPanel::helpButtonAction()
{
    QWidget* button = m_ui->helpButton;
    ZQHelpTipPopover::displayWithMessage(m_message, button->rect(), button, Qt::TopEdge,
                                         NSAppearanceNameAqua);
}

void PlaythroughDeviceSelectionPanel::updateOKButton()
{
    // With nothing selected currentIndex() is -1 and the button is disabled; row 0 already enables
    // it.
    m_ui->okButton->setEnabled(
        PlaythroughDeviceSelectionModel::isOKEnabled(m_ui->audioDevicesPopup->currentIndex()));
}
