/*
 * Runs the session window: it builds the widgets, shows in them what the model asks for, and
 * passes presses, menu choices and closing on to the model. Showing the window and starting the
 * engine are separate steps, so the window can paint first. startEngine() takes effect once, on
 * whichever comes first: the queued call after the first paint, a time limit, or a user action
 * that needs the engine. The model exists before the window does, so the methods it calls to show
 * something check for the window, its widgets or the canvas first.
 */
#include "app/session/SessionWindowController.h"

#include "app/LaunchSteps.h"
#include "app/SessionLogging.h"
#include "app/canvas/CanvasView.h"
#include "app/session/AudioLevelIndicator.h"
#include "app/session/SessionOutputInfoPanel.h"
#include "app/session/ToolbarStatusView.h"
#include "platform/core/Bundle.h"
#include "platform/core/HostClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PlainTitle.h"
#include "recording/CapturePreview.h"
#include "recording/SessionControlling.h"
#include "ui_SessionWindowController.h"

#include <QCloseEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QWidgetAction>

using namespace platform;

namespace {

// How long a shown window may take to paint before its engine starts anyway.
constexpr int firstPaintPatienceMs = 1000;

// A copy of the image filled with the accent colour over its opaque parts.
QPixmap tinted(const QPixmap& image, const QColor& colour)
{
    // QPainter cannot paint on a null pixmap, so a missing picture is handed back as it is.
    if (image.isNull())
        return image;
    QPixmap copy = image;
    QPainter painter(&copy);
    // SourceIn keeps the alpha already in the picture and replaces the colour: transparent pixels
    // stay transparent and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(copy.rect(), colour);
    return copy;
}

QList<SessionDeviceMenus::CaptureDeviceItem> deviceItems(const QList<SessionControlling::Device>& devices)
{
    QList<SessionDeviceMenus::CaptureDeviceItem> items;
    for (const auto& device : devices)
        items.append({device.uniqueID, device.localizedName});
    return items;
}

} // namespace

QPixmap SessionWindowController::bundleImage(const QString& name) const
{
    const Bundle& bundle = m_services.bundle ? *m_services.bundle : Bundle::main();
    const auto path = bundle.pathForResource(name, QStringLiteral("png"));
    // A missing resource gives a null pixmap, and so an empty icon, not an error.
    return path ? QPixmap(*path) : QPixmap();
}

void SessionWindowController::setImage(QToolButton* button, const std::optional<QString>& name) const
{
    // No name leaves the button's present icon alone, unlike a name without a picture, which
    // clears it.
    if (name)
        button->setIcon(QIcon(bundleImage(*name)));
}

SessionWindowController::SessionWindowController(Services services)
    : m_services(std::move(services))
    , m_menuSystemAudio(std::make_unique<QMenu>())
    , m_menuMicrophones(std::make_unique<QMenu>())
    , m_menuCameras(std::make_unique<QMenu>())
{
    // The model gets this controller as its view before any window exists. The countdown is handed
    // over later, in loadWindow(), because startCountdown() needs the canvas.
    m_model = std::make_unique<SessionWindowModel>(SessionWindowModel::Dependencies{
        m_services.session, this, nullptr, m_services.alerts, m_services.application, m_services.loopback,
        m_services.authorization, m_services.defaults});
    connect(m_model.get(), &SessionWindowModel::statusChanged, this, &SessionWindowController::statusChanged);
    // The menus are refilled on each opening, so they show the devices and configuration of that
    // moment.
    for (QMenu* menu : {m_menuSystemAudio.get(), m_menuMicrophones.get(), m_menuCameras.get()})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
}

SessionWindowController::~SessionWindowController()
{
    // Destroying the window can still send it events; without this they could enter eventFilter()
    // while the controller's members are being torn down.
    if (m_window)
        m_window->removeEventFilter(this);
}

void SessionWindowController::loadWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui::SessionWindowController>();
    m_ui->setupUi(m_window.get());
    LaunchSteps::reached("session window ui");
    m_window->installEventFilter(this);
    m_ui->systemAudioSegment->setMenu(m_menuSystemAudio.get());
    m_ui->microphonesSegment->setMenu(m_menuMicrophones.get());
    m_ui->camerasSegment->setMenu(m_menuCameras.get());
    m_ui->toolbar->setBackgroundRole(QPalette::Window);
    m_ui->toolbarStatusView->setUsingSlimToolbar(true);
    auto countdown = CaptureCountdownLayerController::Environment::standard();
    // The standard environment is kept except for the sound, which comes from the services.
    countdown.makeSound = m_services.makeCountdownSound;
    // The canvas host, as its parent, owns the canvas; m_canvasView is a plain pointer that is
    // good as long as the window.
    m_canvasView = new CanvasView(*m_services.defaults, std::move(countdown), m_ui->canvasHost);
    m_ui->canvasLayout->addWidget(m_canvasView);
    LaunchSteps::reached("canvas made");
    m_model->setCountdown(this);
    m_canvasView->installEventFilter(this); // until the first paint, which starts the engine
    // With a DeferredSession behind the services this does not make the session, as the preview
    // exists before it. Another call on the session here would load the engine before the window
    // is painted.
    CapturePreview& preview = m_services.session->preview();
    // The canvas is the connection's context object, so the connection ends with the canvas and no
    // frame reaches a deleted one.
    connect(&preview, &CapturePreview::frameChanged, m_canvasView, [this](const QImage& frame) {
        m_canvasView->layerManager().showFrame(frame);
        m_canvasView->update();
    });
    // Set once by hand, since the signal connected below reports just the changes that come after
    // it.
    preview.setViewSize(m_canvasView->shownSize());
    connect(m_canvasView, &CanvasView::shownSizeChanged, &preview, &CapturePreview::setViewSize);
    // What the toolbar's buttons do needs the engine: the first press starts it if the paint has not.
    const auto withEngine = [this](std::function<void()> action) {
        return [this, action = std::move(action)] {
            startEngine();
            action();
        };
    };
    connect(m_ui->toolbarStatusRecordingButton, &QToolButton::clicked, this,
            withEngine([this] { m_model->startStopRecording(); }));
    connect(m_ui->toolbarPauseResumeButton, &QToolButton::clicked, this,
            withEngine([this] { m_model->pauseResumeRecording(); }));
    connect(m_ui->toolbarGrantPermissionButton, &QToolButton::clicked, this,
            withEngine([this] { m_model->permissions().grantPermission(); }));
    connect(m_ui->toolbarOutputButton, &QToolButton::clicked, this,
            withEngine([this] { m_model->showOutputInfo(); }));
    if (m_services.installMenu)
        m_services.installMenu(m_window.get());
}

void SessionWindowController::loadWindowIfNeeded()
{
    // The window's existence is the mark that loading is done, so repeated calls do nothing.
    if (m_window)
        return;
    loadWindow();
    // The native window too, which needs no fonts: made while the font configuration is still read.
    m_window->winId();
    LaunchSteps::reached("session window loaded");
}

void SessionWindowController::showWindow()
{
    loadWindowIfNeeded();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // On a later showing the engine already runs and the model is told here. On the first one
    // startEngine() tells it, after windowDidLoad().
    if (m_engineStarted) {
        m_model->windowDidShow();
        return;
    }
    // A window that never paints (hidden at once, a platform that does not draw) still gets its
    // engine.
    QTimer::singleShot(firstPaintPatienceMs, this, &SessionWindowController::startEngine);
}

void SessionWindowController::startEngine()
{
    // The flag is set before any work, so a call made from within, say by a receiver of
    // engineWillStart(), returns at once. Timers and queued calls that arrive after the start end
    // here too.
    if (std::exchange(m_engineStarted, true))
        return;
    emit engineWillStart();
    LaunchSteps::reached("engine starting");
    // The model hears of the loading before the showing, and of the showing just when the window
    // is visible now. If it is hidden, the next showWindow() reports it, as the engine then counts
    // as started.
    m_model->windowDidLoad();
    if (isWindowVisible())
        m_model->windowDidShow();
    LaunchSteps::reached("engine started");
    emit engineDidStart();
}

void SessionWindowController::windowDidFirstPaint()
{
    // This runs inside the event filter, before the canvas has handled its paint event. Starting
    // the engine directly would hold that paint back until the start is over, hence the queued
    // call at the end. The flag and the removed filter make this happen once.
    m_painted = true;
    m_canvasView->removeEventFilter(this);
    LaunchSteps::reached("first paint");
    if (qEnvironmentVariableIsSet("QMO_FIRST_PAINT_FILE"))
        markFirstPaint();
    // After this paint has reached the screen.
    QMetaObject::invokeMethod(this, &SessionWindowController::startEngine, Qt::QueuedConnection);
}

bool SessionWindowController::confirmCloseWhileRecording(std::function<void(bool)> completion)
{
    return m_model->confirmCloseWhileRecording(std::move(completion));
}

void SessionWindowController::menuNeedsUpdate(QMenu* menu)
{
    // The engine comes first, since the menus read the session's configuration and devices. The
    // device lists are then asked for just when their own menu opens.
    startEngine();
    const SessionDeviceMenus& menus = m_model->deviceMenus();
    if (menu == m_menuSystemAudio.get())
        fillMenu(menu, menus.systemAudioMenu());
    else if (menu == m_menuMicrophones.get())
        fillMenu(menu, menus.microphonesMenu(deviceItems(m_services.session->microphones())));
    else if (menu == m_menuCameras.get())
        fillMenu(menu, menus.camerasMenu(deviceItems(m_services.session->cameras())));
}

void SessionWindowController::fillMenu(QMenu* menu, const QList<SessionDeviceMenus::MenuEntry>& entries)
{
    using Kind = SessionDeviceMenus::MenuEntry::Kind;
    // Clearing deletes the actions the menu owns, the sliders' among them, and their connections
    // go with them; nothing from the last opening can still fire.
    menu->clear();
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case Kind::header:
            // Disabled, so the heading is shown but cannot be chosen.
            menu->addAction(PlainTitle::escaped(entry.title))->setEnabled(false);
            break;
        case Kind::separator:
            menu->addSeparator();
            break;
        case Kind::item: {
            // Qt reads an ampersand in an action's text as a shortcut mark, and a device name may
            // contain one, so the title goes through PlainTitle first.
            QAction* action = menu->addAction(PlainTitle::escaped(entry.title));
            action->setCheckable(true);
            // A click flips this mark by itself, whatever the model does with the choice; the next
            // opening sets it from the configuration again.
            action->setChecked(entry.checked);
            action->setObjectName(entry.action);
            // The entry is captured by value because the list it comes from is gone by the time
            // the user clicks.
            connect(action, &QAction::triggered, this, [this, entry] {
                m_model->performAction(entry.action, {entry.representedObject, entry.tag});
            });
            break;
        }
        case Kind::slider:
            addSlider(menu, entry);
            break;
        }
    }
}

void SessionWindowController::addSlider(QMenu* menu, const SessionDeviceMenus::MenuEntry& entry)
{
    // QSlider counts in whole numbers, so the range 0 to 1 is spread over 1000 steps: a gain of
    // 0.75 stands at 750, and position 333 is sent as 0.333. A stored value above 1 is shown at
    // the right end, as the slider limits it to its range.
    constexpr int steps = 1000;
    auto* action = new QWidgetAction(menu);
    auto* holder = new QWidget;
    holder->setFixedSize(180, 24);
    auto* slider = new QSlider(Qt::Horizontal, holder);
    slider->setGeometry(24, 2, 150, 19);
    slider->setRange(0, steps);
    // Set before valueChanged is connected; the other way round, merely opening the menu would
    // send a volume change.
    slider->setValue(int(std::lround(entry.sliderValue * steps)));
    slider->setObjectName(entry.action);
    // Every movement is a configuration change, as the slider is continuous.
    connect(slider, &QSlider::valueChanged, this, [this, entry](int value) {
        m_model->performAction(entry.action,
                               {entry.representedObject, entry.tag, float(value) / float(steps)});
    });
    // The action takes ownership of the holder, and with it the slider, while the menu owns the
    // action; clearing the menu therefore frees all three.
    action->setDefaultWidget(holder);
    menu->addAction(action);
}

void SessionWindowController::markFirstPaint()
{
    // The monotonic time of the window's first paint, for the launch benchmark.
    QFile file(qEnvironmentVariable("QMO_FIRST_PAINT_FILE"));
    // A failure is logged and nothing more, so the launch goes on without the mark. Truncating
    // leaves the file with one line, the newest time in nanoseconds.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcSession) << "The first paint cannot be marked:" << file.errorString();
        return;
    }
    file.write(QByteArray::number(HostClock::system().now().nanoseconds()) + '\n');
}

void SessionWindowController::showOutputSheet(const SessionConfiguration& configuration, bool editable)
{
    // Without a window no sheet opens and the model gets no outputInfoPanelDidEnd().
    if (!m_window)
        return;
    // Each showing has its own panel. The completion runs from within the panel's code, so the
    // panel is released with deleteLater(); deleting it there would destroy the function still
    // running.
    auto* panel = new SessionOutputInfoPanel(m_window.get());
    panel->beginSheet(m_window.get(), configuration, editable,
                      [this, panel](int returnCode, const SessionConfiguration& changed) {
                          panel->deleteLater();
                          m_model->outputInfoPanelDidEnd(returnCode, changed);
                      });
}

void SessionWindowController::startCountdown(std::function<void(bool completed)> completion)
{
    // Without a canvas the completion is dropped and not called, so a countdown needs loadWindow()
    // to have run.
    if (m_canvasView)
        m_canvasView->layerManager().countdownController().startCountdown(std::move(completion));
}

QWidget* SessionWindowController::sheetWindow() const
{
    return m_window.get();
}

bool SessionWindowController::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void SessionWindowController::closeWindow()
{
    if (!m_window)
        return;
    // Marks the close as already decided, so that eventFilter() does not ask the model again. It
    // has to be set first, because close() delivers its event before it returns.
    m_closing = true;
    m_window->close();
}

void SessionWindowController::showToolbarState(const ToolbarState& state)
{
    if (!m_ui)
        return;
    m_ui->toolbarStatusRecordingButton->setEnabled(state.recordEnabled);
    setImage(m_ui->toolbarStatusRecordingButton, state.recordImage);
    m_ui->toolbarPauseResumeButton->setEnabled(state.pauseEnabled);
    setImage(m_ui->toolbarPauseResumeButton, state.pauseImage);
    // An empty optional means no change: the control keeps the state it had.
    if (state.devicesEnabled)
        m_ui->toolbarDevicesControl->setEnabled(*state.devicesEnabled);
    if (state.outputEnabled)
        m_ui->toolbarOutputButton->setEnabled(*state.outputEnabled);
}

void SessionWindowController::showDeviceSegments(const DeviceSegments& segments)
{
    if (!m_ui)
        return;
    // The colour is read at each call, so a changed palette shows the next time the segments are
    // set.
    const QColor accent = m_window->palette().color(QPalette::Highlight);
    const auto show = [&](QToolButton* segment, const QString& image, bool tint) {
        const QPixmap plain = bundleImage(image);
        segment->setIcon(QIcon(tint ? tinted(plain, accent) : plain));
    };
    show(m_ui->systemAudioSegment, QStringLiteral("ToolbarSystemAudio3"), segments.systemAudioTinted);
    show(m_ui->microphonesSegment, QStringLiteral("ToolbarMicrophoneDevice"), segments.microphonesTinted);
    show(m_ui->camerasSegment, QStringLiteral("ToolbarVideoDevice"), segments.cameraTinted);
}

void SessionWindowController::applyWindowSizing(const WindowSizing& sizing)
{
    if (!m_window)
        return;
    const int toolbarHeight = m_ui->toolbar->sizeHint().height();
    // The sum is the height taken by the bars around the canvas: a toolbar hint of 48 and a menu
    // bar of 22 give 70, and with no menu widget it is 48.
    const int menuHeight = m_window->menuWidget() ? m_window->menuWidget()->sizeHint().height() : 0;
    sizing.applyTo(*m_window, toolbarHeight + menuHeight);
}

void SessionWindowController::showPermissionItem(bool visible)
{
    if (m_ui)
        m_ui->toolbarGrantPermissionButton->setVisible(visible);
}

void SessionWindowController::showAudioLevels(float left, float right)
{
    // The levels are kept even while there is no indicator to show them.
    m_levels = {left, right};
    if (m_ui)
        m_ui->toolbarAudioLevelIndicator->setChannelLevels({left, right});
}

void SessionWindowController::showRecordingTimestamp(const QString& text)
{
    if (m_ui)
        m_ui->toolbarStatusRecordingTimestampField->setText(text);
}

// Shows the frame already at hand, so the canvas need not wait for the next frameChanged().
void SessionWindowController::showCaptureSession()
{
    // The canvas takes the session's newest frame, whichever capture controller delivers it.
    if (m_canvasView)
        m_canvasView->layerManager().showFrame(m_services.session->preview().latestFrame());
}

QSize SessionWindowController::canvasSize() const
{
    // Without a canvas the size is Qt's invalid one, -1 by -1, which a caller can tell apart with
    // isValid().
    return m_canvasView ? m_canvasView->size() : QSize();
}

void SessionWindowController::flashCanvas()
{
    if (m_canvasView)
        m_canvasView->layerManager().flash();
}

void SessionWindowController::setPausedBezelVisible(bool visible)
{
    if (m_canvasView)
        m_canvasView->layerManager().setPausedBezelVisible(visible);
}

bool SessionWindowController::respondsToAction(const QString& action) const
{
    return m_model->respondsToAction(action);
}

ActionResponder::Validation SessionWindowController::validateUserInterfaceItem(const QString& action,
                                                                               bool isMenuItem) const
{
    // Asking whether an action is possible does not start the engine, so validating menus cannot
    // bring the start forward; performAction() below does start it.
    return m_model->validateAction(action, isMenuItem);
}

void SessionWindowController::performAction(const QString& action)
{
    startEngine();
    m_model->performAction(action);
}

bool SessionWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvasView && event->type() == QEvent::Paint && !m_painted) {
        windowDidFirstPaint();
        // The base class returns false, so the event goes on and the canvas still paints.
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_window.get() || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    startEngine(); // what the close saves and stops is the engine's
    // The flag is read and cleared in one step, so it covers a single close. After closeWindow()
    // it is true and the model is not asked; on a close by the user it is false and
    // windowShouldClose() decides.
    if (!std::exchange(m_closing, false) && !m_model->windowShouldClose()) {
        // Both lines are needed: ignore() tells Qt to keep the window open, and returning true
        // keeps the event from the window's own handler, which could accept it.
        event->ignore();
        return true;
    }
    // The model is told while the window still exists and is open; windowDidClose() is queued, so
    // it runs after Qt has finished with this event.
    m_model->windowWillClose();
    QMetaObject::invokeMethod(this, &SessionWindowController::windowDidClose, Qt::QueuedConnection);
    return false;
}
