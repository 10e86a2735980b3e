/*
 * Holds both panes in one window and shows one at a time. The toolbar actions and the constructor
 * go through showPane(), which swaps the visible pane and then fits the content view and the
 * window to it. showWindow() places the window and brings it to the front.
 */
#include "app/preferences/PreferencesWindowController.h"

#include "app/preferences/AudioPreferencesViewController.h"
#include "app/preferences/RecordingPreferencesViewController.h"
#include "ui_PreferencesWindowController.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <cmath>

PreferencesWindowController::PreferencesWindowController(std::shared_ptr<platform::UserDefaults> defaults,
                                                         std::shared_ptr<MonitorDeviceSource> devices,
                                                         std::shared_ptr<LoopbackDriver> driver)
    : m_window(std::make_unique<QMainWindow>())
    , m_ui(std::make_unique<Ui::PreferencesWindowController>())
{
    m_ui->setupUi(m_window.get());
    // The panes are children of the content view, which owns them.
    m_recordingVC = new RecordingPreferencesViewController(defaults, m_ui->contentView);
    m_audioVC = new AudioPreferencesViewController(defaults, std::move(devices), std::move(driver),
                                                   m_ui->contentView);
    // Both start hidden because showPane() hides only the pane it showed last.
    m_recordingVC->hide();
    m_audioVC->hide();
    connect(m_ui->recording, &QAction::triggered, this, [this] { showPane(Pane::recording); });
    connect(m_ui->audio, &QAction::triggered, this, [this] { showPane(Pane::audio); });
    windowDidLoad();
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::windowDidLoad()
{
    showPane(Pane::audio);
}

QRect PreferencesWindowController::paneFrame(const QRect& oldFrame, const QSize& paneSize)
{
    const double centre = oldFrame.x() + oldFrame.width() / 2.0;
    // With an old x of 100 and width of 500 the centre is 350; a width of 301 gives 199.5, so x is
    // 199. floor() also rounds down for negative x, on a screen left of the primary one, where a
    // cast alone would round towards zero.
    const int x = int(std::floor(centre - paneSize.width() / 2.0));
    return {QPoint(x, oldFrame.y()), paneSize};
}

void PreferencesWindowController::showPane(Pane pane)
{
    // setChecked() does not send triggered, so this does not call showPane() again.
    m_ui->recording->setChecked(pane == Pane::recording);
    m_ui->audio->setChecked(pane == Pane::audio);
    if (m_currentVC)
        m_currentVC->hide();
    // Taken before any resizing, since the new position is worked out from the old centre.
    const QRect oldFrame = m_window->geometry();
    QWidget* next = pane == Pane::recording ? static_cast<QWidget*>(m_recordingVC) : m_audioVC;
    m_currentVC = next;
    const QSize paneSize = next->size();
    next->move(0, 0);
    next->show();
    // Must come before sizeHint() is read, which takes the window's size from this fixed content
    // size.
    m_ui->contentView->setFixedSize(paneSize);
    // The window's content is the toolbar above the pane.
    const QSize contentSize = m_window->sizeHint();
    // The fixed size goes first: setGeometry() is held to the size limits and would otherwise keep
    // the previous pane's size.
    m_window->setFixedSize(contentSize);
    m_window->setGeometry(paneFrame(oldFrame, contentSize));
}

void PreferencesWindowController::showWindow()
{
    // Only a hidden window is centred; one already on screen stays where the user put it.
    if (!m_window->isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->geometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->setGeometry(frame);
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Takes the focus off the field that would otherwise have it when the window comes up.
    if (QWidget* focused = m_window->focusWidget())
        focused->clearFocus();
}
