/*
 * Brings the application up in stages, then routes its commands, window closings and quit
 * requests. prepareLaunch() registers defaults and builds the session window; finishLaunching()
 * shows it, and the engine's start signal then runs finishLaunchingAfterFirstPaint(), which makes
 * the update controller. Finished recordings arrive through openViewingWindow() and are owned in
 * m_viewingWindows until their window closes. Menu commands reach their handlers through
 * m_actions. Quitting goes through m_model, whose hooks call back into this object for the
 * recording question, the saves under way, the sound output and the exit.
 */
#include "app/AppDelegate.h"

#include "app/ApplicationMenu.h"
#include "app/LaunchSteps.h"
#include "app/SessionLogging.h"
#include "app/UpdateControlling.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/session/SessionWindowController.h"
#include "platform/core/Bundle.h"
#include "platform/core/Process.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/Workspace.h"
#include "recording/SessionControlling.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <unistd.h>
#include <utility>

using namespace platform;

namespace {

const QString contactPageKey = QStringLiteral("contactPageURL");

} // namespace

// A bundle without the program is no error: the function returns silently. A failed start is only
// logged, so the launch goes on either way.
void launchAudioHelper(const Bundle& bundle)
{
    const auto path = bundle.pathForResource(QStringLiteral("qmaudiobuddy"), QString());
    if (!path)
        return;
    // Not waited for and not stopped: it outlives us to put the sound output back after a crash.
    Process helper(*path, {QString::number(::getpid())});
    if (const Status launched = helper.launch(); !launched)
        qCInfo(lcSession) << "The audio companion did not start:" << launched.error().localizedDescription();
}

void registerBundledDefaults(const Bundle& bundle, UserDefaults& defaults)
{
    QVariantMap registered;
    if (const auto path = bundle.pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist"))) {
        const Result<QVariant> read = PropertyList::readFile(*path);
        // The read is tested before value() is used. A plist with a list at its root fails the
        // type test and ends in the warning, as an unreadable file does; an empty map is
        // registered then.
        if (read && read.value().typeId() == QMetaType::QVariantMap)
            registered = read.value().toMap();
        else
            qCWarning(lcSession) << "The bundle's Defaults.plist is not a dictionary; it is left out";
    }
    defaults.registerDefaults(registered);
}

// The hooks and actions capture this while m_sessionWindowController is still null, so they may
// run only once the constructor has assigned it. The controller takes a bare pointer to m_session,
// which is therefore made first and, being declared before the controller, destroyed after it.
AppDelegate::AppDelegate(Services services)
    : m_services(std::move(services))
    , m_session(m_services.makeSession())
    , m_model({[this](std::function<void(bool)> completion) {
                   return m_sessionWindowController->confirmCloseWhileRecording(std::move(completion));
               },
               [this] { return savingViewingWindows(); },
               [this] {
                   if (m_services.stopSystemAudio)
                       m_services.stopSystemAudio();
               },
               [this] {
                   if (m_services.exit)
                       m_services.exit();
               }})
    , m_actions(makeActions())
{
    LaunchSteps::reached("session made");
    // The menu callback reads m_sessionWindowController when it runs. Called before this
    // assignment, it would pass null and leave the controller out of the responder chain; the
    // window is loaded later, in prepareLaunch().
    m_sessionWindowController = std::make_unique<SessionWindowController>(SessionWindowController::Services{
        m_session.get(), this, m_services.alerts, m_services.loopback, m_services.authorization,
        m_services.defaults,
        [this](QMainWindow* window) {
            installApplicationMenu(window, m_sessionWindowController.get(), true);
        },
        m_services.bundle, m_services.makeCountdownSound});
    connect(m_sessionWindowController.get(), &SessionWindowController::windowDidClose, this,
            &AppDelegate::windowDidClose);
    connect(m_sessionWindowController.get(), &SessionWindowController::statusChanged, this,
            &AppDelegate::userInterfaceStateChanged);
    // A recording ends in a viewing window: its player's parts load while the recording runs, in an
    // event of their own, not when the user has stopped and waits for the window.
    connect(m_sessionWindowController.get(), &SessionWindowController::statusChanged, this, [this] {
        // The status test comes first so that other changes leave the flag alone: the first
        // recording finds it false, sets it and loads, and a second recording finds it true and
        // returns.
        if (m_sessionWindowController->status() != SessionWindowModel::Status::recording ||
            std::exchange(m_playerComponentsLoaded, true))
            return;
        QTimer::singleShot(0, this, [this] {
            if (m_services.loadPlayerView)
                m_services.loadPlayerView();
            // Queued from inside the first event, so that other waiting events can get a turn
            // between the two loads.
            QTimer::singleShot(0, this, [this] {
                if (m_services.loadPlayer)
                    m_services.loadPlayer();
            });
        });
    });
}

AppDelegate::~AppDelegate()
{
    // Every way out runs the will-terminate work once, the end of main() too.
    m_model.applicationWillTerminate();
}

// The guard against a second launch is here; finishLaunching() has none and would connect and show
// the window again.
void AppDelegate::applicationDidFinishLaunching()
{
    if (std::exchange(m_launched, true))
        return;
    finishLaunching();
}

void AppDelegate::prepareLaunch()
{
    if (std::exchange(m_prepared, true))
        return;
    registerBundledDefaults(*m_services.bundle, *m_services.defaults);
    LaunchSteps::reached("defaults registered");
    m_sessionWindowController->loadWindowIfNeeded();
}

// Connects to the engine's signals before showing the window: were the engine to start with nobody
// listening, neither the companion nor the update controller would come up. The single-shot
// connections keep a later signal from repeating these steps.
void AppDelegate::finishLaunching()
{
    LaunchSteps::reached("did finish launching");
    prepareLaunch();
    // The rest waits for the session window's first paint, which starts its engine; the companion
    // comes first, as the engine may make the loopback device the default output.
    if (m_sessionWindowController->isEngineStarted()) {
        launchAudioHelper(*m_services.bundle);
        finishLaunchingAfterFirstPaint();
    } else {
        connect(
            m_sessionWindowController.get(), &SessionWindowController::engineWillStart, this,
            [this] { launchAudioHelper(*m_services.bundle); }, Qt::SingleShotConnection);
        connect(m_sessionWindowController.get(), &SessionWindowController::engineDidStart, this,
                &AppDelegate::finishLaunchingAfterFirstPaint, Qt::SingleShotConnection);
    }
    showSessionWindowIfAllowed();
    LaunchSteps::reached("session window shown");
    // The window is still hidden when the recording question has no answer yet. With no paint to
    // wait for, the engine is started directly.
    if (!m_sessionWindowController->isWindowVisible())
        m_sessionWindowController->startEngine();
}

void AppDelegate::finishLaunchingAfterFirstPaint()
{
    // The update framework's defaults go over the bundle's, before its controller reads them.
    if (m_services.addUpdaterDefaults) {
        QVariantMap registered;
        m_services.addUpdaterDefaults(registered);
        m_services.defaults->registerDefaults(registered);
    }
    // The controller gets this object as its ZQUpdateAppTermination, to ask for and carry out a
    // quit. Without a factory m_updateController stays null, which checkForUpdates() tests for.
    if (m_services.makeUpdateController)
        m_updateController = m_services.makeUpdateController(*this);
    LaunchSteps::reached("update controller made");
    // What the commands allow now rests on a session with its configuration.
    emit userInterfaceStateChanged();
}

// True from confirmCloseWhileRecording() means go ahead at once; false means the answer comes to
// the callback later. The window is thus shown through one path or the other, and after a refusal
// not at all.
void AppDelegate::showSessionWindowIfAllowed()
{
    const bool now = m_sessionWindowController->confirmCloseWhileRecording([this](bool allowed) {
        if (allowed)
            m_sessionWindowController->showWindow();
    });
    if (now)
        m_sessionWindowController->showWindow();
}

void AppDelegate::requestTermination()
{
    m_model.requestTermination();
}

void AppDelegate::askToTerminate(std::function<void(bool mayTerminate)> reply)
{
    // An update or a move would end the process in the middle of the save.
    if (!savingViewingWindows().empty()) {
        qCInfo(lcSession) << "The application may not end while a movie is being saved";
        reply(false);
        return;
    }
    // On false the session window controller holds the reply and gives the answer later. The
    // immediate yes has to be sent from here, or the caller would go on waiting.
    if (m_sessionWindowController->confirmCloseWhileRecording(reply))
        reply(true);
}

// Answers from the current state without asking the user: any status but setup, or one running
// save, gives false.
bool AppDelegate::mayTerminateNow() const
{
    return m_sessionWindowController->status() == SessionWindowModel::Status::setup &&
           savingViewingWindows().empty();
}

void AppDelegate::terminate()
{
    m_model.terminateNow();
}

AppDelegateModel::TerminateReply AppDelegate::applicationShouldTerminate()
{
    return m_model.applicationShouldTerminate();
}

void AppDelegate::applicationWillTerminate()
{
    m_model.applicationWillTerminate();
}

// Picks the window to raise by preference: the active one, the session window, then the viewing
// windows from the newest back. The loop stops at the first visible one: of three viewing windows
// with the third hidden, the second comes forward.
void AppDelegate::activate()
{
    QWidget* front = QApplication::activeWindow();
    if (front && !front->isVisible())
        front = nullptr;
    if (!front && m_sessionWindowController->isWindowVisible())
        front = m_sessionWindowController->window();
    for (auto it = m_viewingWindows.rbegin(); !front && it != m_viewingWindows.rend(); ++it)
        if ((*it)->window()->isVisible())
            front = (*it)->window();
    if (!front) {
        newSession();
        return;
    }
    front->raise();
    front->activateWindow();
}

void AppDelegate::newSession()
{
    showSessionWindowIfAllowed();
}

// Made at first use and then kept. When the factory gives null nothing is shown, and the next call
// tries again.
void AppDelegate::showPreferences()
{
    if (!m_preferences && m_services.makePreferences) {
        m_preferences = m_services.makePreferences();
        if (m_preferences)
            installApplicationMenu(m_preferences->window(), nullptr, false);
    }
    if (m_preferences)
        m_preferences->showWindow();
}

void AppDelegate::checkForUpdates()
{
    m_sessionWindowController->startEngine(); // which makes the update controller
    if (m_updateController)
        m_updateController->checkForUpdate(true);
    else
        qCInfo(lcSession) << "No update controller in this build; nothing is checked";
}

void AppDelegate::showHelp()
{
    const auto address = m_services.defaults->string(contactPageKey);
    if (!address)
        return;
    const Status opened = Workspace::openURL(QUrl(*address));
    if (opened)
        return;
    // Without a web browser the page cannot open: the user then still gets its address.
    qCWarning(lcSession) << "The contact page did not open:" << opened.error().localizedDescription();
    m_services.alerts->beginSheetModal(ErrorPresenter::alertForError(opened.error()),
                                       QApplication::activeWindow(), [](int) {});
}

void AppDelegate::openViewingWindow(const QUrl& movieURL, const SessionConfiguration& configuration,
                                    const QSize& /*previewSize*/, bool keepFrame,
                                    const std::optional<Error>& error)
{
    auto controller = m_services.makeViewingWindow(m_services.viewingPresenters);
    // The list owns the controller from the next line on. This pointer stays valid when the vector
    // grows, as only the unique_ptr is moved.
    ViewingWindow* viewing = controller.get();
    m_viewingWindows.push_back(std::move(controller));
    installApplicationMenu(viewing->window(), nullptr, false);
    // installApplicationMenu() has set the bar on the window's layout, so it is fetched back from
    // there and the File menu lands after the application's menus. The window must come with a
    // layout.
    if (auto* menuBar = qobject_cast<QMenuBar*>(viewing->window()->layout()->menuBar()))
        menuBar->addMenu(viewing->fileMenu());
    viewing->setWindowWillCloseHandler([this](ViewingWindow& closed) { viewingWindowWillClose(closed); });
    // The window takes the movie's size, not the preview's: it opens at the size it keeps.
    viewing->configure(movieURL, configuration);
    QWidget* window = viewing->window();
    window->show();
    // Placed after show(), when frameGeometry() can include the title bar and borders. Beside a
    // session window framed at (100, 80) the new one goes to (120, 100). Without one, an 800 by
    // 600 frame in an available area of 1920 by 1040 at the origin is centred on (959, 519) and
    // lands at (560, 220).
    if (!keepFrame) {
        if (m_sessionWindowController->isWindowVisible()) {
            window->move(m_sessionWindowController->window()->frameGeometry().topLeft() + QPoint(20, 20));
        } else if (const QScreen* screen = QApplication::primaryScreen()) {
            QRect frame(QPoint(), window->frameGeometry().size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->raise();
    window->activateWindow();
    // A waiting quit adds this window to those it must close first; without this call the
    // application could end before the recording was saved or deleted.
    m_model.viewingWindowOpened(viewing);
    if (error)
        m_services.viewingPresenters.errors->presentError(*error, window);
}

// Collected afresh at each call. The pointers are borrowed from m_viewingWindows and must not be
// used after their window has closed.
std::vector<ClosableWindow*> AppDelegate::savingViewingWindows() const
{
    std::vector<ClosableWindow*> saving;
    for (const auto& viewing : m_viewingWindows)
        if (viewing->isSaving())
            saving.push_back(viewing.get());
    return saving;
}

// The model drops its pointer before the object goes, and the entry is erased before
// windowDidClose() decides about quitting. A window that is no longer listed is ignored.
void AppDelegate::viewingWindowWillClose(ViewingWindow& closed)
{
    m_model.viewingWindowClosed(&closed);
    const auto found = std::find_if(m_viewingWindows.begin(), m_viewingWindows.end(),
                                    [&](const auto& entry) { return entry.get() == &closed; });
    if (found == m_viewingWindows.end())
        return;
    // Released after this call, as the window is still on the stack.
    found->release()->destroyLater();
    m_viewingWindows.erase(found);
    windowDidClose();
}

// Counts plain windows only: a popup menu, tooltip or dialog has another window type and does not
// keep the application open.
bool AppDelegate::anyWindowIsVisible() const
{
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
        return widget->isVisible() && widget->windowType() == Qt::Window;
    });
}

// Windows closed during a quit land here too; the pending and terminated tests keep them from
// asking for another.
void AppDelegate::windowDidClose()
{
    // Closing the last window is a quit request, which asks about a recording under way.
    if (!anyWindowIsVisible() && !m_model.isTerminationPending() && !m_model.hasTerminated())
        requestTermination();
}

ActionTable AppDelegate::makeActions()
{
    using Sender = ActionTable::Sender;
    // Visible in setup gives disabled; visible while recording, or hidden in any status, gives
    // enabled.
    const auto validateNewSession = [this](bool) {
        const bool visible = m_sessionWindowController->isWindowVisible();
        return Validation{!visible ||
                              m_sessionWindowController->status() != SessionWindowModel::Status::setup,
                          std::nullopt};
    };
    return ActionTable({
        {QStringLiteral("newSession:"), [this](const Sender&) { newSession(); }, validateNewSession},
        {QStringLiteral("showPreferences:"), [this](const Sender&) { showPreferences(); }},
        {QStringLiteral("checkForUpdates:"), [this](const Sender&) { checkForUpdates(); }},
        {QStringLiteral("showHelp:"), [this](const Sender&) { showHelp(); }},
        {QStringLiteral("terminate:"), [this](const Sender&) { requestTermination(); }},
    });
}

bool AppDelegate::respondsToAction(const QString& action) const
{
    return m_actions.contains(action);
}

ActionResponder::Validation AppDelegate::validateUserInterfaceItem(const QString& action,
                                                                   bool isMenuItem) const
{
    return m_actions.validate(action, isMenuItem);
}

void AppDelegate::performAction(const QString& action)
{
    // Sends an empty Sender, which suffices because the handlers in makeActions() ignore theirs.
    m_actions.perform(action);
}

// The session window passes its controller as first, so an action both handle goes there. Viewing
// and preferences windows pass null and have this delegate alone in their chain.
void AppDelegate::installApplicationMenu(QWidget* window, ActionResponder* first, bool withRecordingMenu)
{
    QList<ActionResponder*> chain;
    if (first)
        chain.append(first);
    chain.append(this);
    // With the menu as receiver, Qt drops the connection when the menu is destroyed.
    const auto followState = [this](ApplicationMenu* menu) {
        connect(this, &AppDelegate::userInterfaceStateChanged, menu, &ApplicationMenu::validateItems);
    };
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        followState(new ApplicationMenu(mainWindow->menuBar(), chain, withRecordingMenu));
        return;
    }
    // A window that is no QMainWindow gets a bar as its child, and its layout keeps room for it
    // above the content.
    auto* menuBar = new QMenuBar(window);
    followState(new ApplicationMenu(menuBar, chain, withRecordingMenu));
    if (window->layout())
        window->layout()->setMenuBar(menuBar);
}
