/*
 * Ties the audio pane's widgets to the stored monitoring choice and to the loopback driver.
 * Showing the pane reads both and puts an event filter on its window, which reads the driver state
 * again on activation until the pane is hidden. The button slots launch the driver's programs, and
 * the popup's slot stores the choice.
 */
#include "app/preferences/AudioPreferencesViewController.h"

#include "app/SessionViewsLogging.h"
#include "ui_AudioPreferencesViewController.h"

#include <QApplication>
#include <QEvent>

AudioPreferencesViewController::AudioPreferencesViewController(
    std::shared_ptr<platform::UserDefaults> defaults, std::shared_ptr<MonitorDeviceSource> devices,
    std::shared_ptr<LoopbackDriver> driver, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AudioPreferencesViewController>())
    , m_preferences(std::move(defaults), std::move(devices))
    , m_driver(std::move(driver))
{
    m_ui->setupUi(this);
    // QComboBox::activated is sent only for a user's choice, so filling the popup from code does
    // not write to the settings.
    connect(m_ui->monitorDevicesPopup, &QComboBox::activated, this,
            &AudioPreferencesViewController::monitorDevicesPopupAction);
    connect(m_ui->loopbackInstallButton, &QPushButton::clicked, this,
            &AudioPreferencesViewController::loopbackInstallAction);
    connect(m_ui->loopbackUpdateButton, &QPushButton::clicked, this,
            &AudioPreferencesViewController::loopbackUpdateAction);
}

AudioPreferencesViewController::~AudioPreferencesViewController()
{
    if (m_windowKeyObserved)
        m_windowKeyObserved->removeEventFilter(this);
}

QComboBox* AudioPreferencesViewController::monitorDevicesPopup() const
{
    return m_ui->monitorDevicesPopup;
}

QLabel* AudioPreferencesViewController::loopbackVersionField() const
{
    return m_ui->loopbackVersionField;
}

QPushButton* AudioPreferencesViewController::loopbackInstallButton() const
{
    return m_ui->loopbackInstallButton;
}

QPushButton* AudioPreferencesViewController::loopbackUpdateButton() const
{
    return m_ui->loopbackUpdateButton;
}

void AudioPreferencesViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateLoopbackStatus();
    populateMonitorDevices();
    // A pane without a parent is its own window and gets no filter. The null check keeps to one
    // observed window until hideEvent() clears it.
    if (!m_windowKeyObserved && window() != this) {
        m_windowKeyObserved = window();
        m_windowKeyObserved->installEventFilter(this);
    }
}

void AudioPreferencesViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_windowKeyObserved) {
        m_windowKeyObserved->removeEventFilter(this);
        // Cleared so that the next showEvent() installs the filter again, on whatever window the
        // pane is in by then.
        m_windowKeyObserved = nullptr;
    }
}

bool AudioPreferencesViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_windowKeyObserved && event->type() == QEvent::WindowActivate)
        updateLoopbackStatus();
    // The base class returns false here, so the window still handles its own activation.
    return QWidget::eventFilter(watched, event);
}

void AudioPreferencesViewController::updateLoopbackStatus()
{
    const LoopbackStatus status = LoopbackStatus::read(*m_driver);
    // Saved together with the button's title, so that a click does what the title says.
    m_showsInstalled = status.installed();
    m_ui->loopbackVersionField->setText(status.versionText());
    m_ui->loopbackInstallButton->setText(status.installButtonTitle());
    // Without a value the button keeps the visibility it has.
    if (const auto visible = status.updateButtonVisible())
        m_ui->loopbackUpdateButton->setVisible(*visible);
}

void AudioPreferencesViewController::populateMonitorDevices()
{
    const AudioPreferences::Menu menu = m_preferences.monitorMenu();
    QComboBox* popup = m_ui->monitorDevicesPopup;
    popup->clear();
    for (const auto& device : menu.items)
        popup->addItem(device.name, device.uniqueID);
    // An index of -1 leaves the popup with no current item, as when the stored device is
    // unplugged.
    popup->setCurrentIndex(menu.selected ? int(*menu.selected) : -1);
}

void AudioPreferencesViewController::monitorDevicesPopupAction()
{
    const QVariant chosen = m_ui->monitorDevicesPopup->currentData();
    // With no current item the data is an invalid QVariant, not a string, and the stored key is
    // removed.
    m_preferences.storeMonitorDevice(chosen.typeId() == QMetaType::QString ? std::optional(chosen.toString())
                                                                           : std::nullopt);
}

void AudioPreferencesViewController::launched(bool opened)
{
    if (!opened) {
        qCWarning(lcSessionViews) << "The loopback driver's installer or uninstaller could not be opened";
        QApplication::beep();
    }
}

void AudioPreferencesViewController::loopbackInstallAction()
{
    // Goes by the state last shown, not by a new reading, which could turn an Install click into
    // an uninstall.
    launched(m_showsInstalled ? m_driver->launchLoopbackUninstaller() : m_driver->launchLoopbackInstaller());
}

void AudioPreferencesViewController::loopbackUpdateAction()
{
    // Read anew because the driver may have changed since the button was last updated; if no
    // update is offered any more, the click does nothing.
    if (LoopbackStatus::read(*m_driver).updateOffered())
        launched(m_driver->launchLoopbackInstaller());
}
