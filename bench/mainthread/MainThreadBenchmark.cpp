// The longest time the main thread goes without running its event loop while the application records,
// stops, saves and deletes: the real delegate, session window, engine and viewing window, with the test
// camera and a private sound server, and a 5 ms timer on the main thread whose late ticks are the
// stalls. Prints each step's longest gap between ticks per run, then "main_thread_max_stall_ms".
//
// Usage: MainThreadBenchmark [--runs N] [--seconds S] [--log-events]   (3 runs of 2 s recordings by
// default; --log-events names each event over 10 ms)
#include "app/AppDelegate.h"
#include "app/ApplicationServices.h"
#include "app/EngineModule.h"
#include "app/StandardApplicationEngine.h"
#include "app/session/SessionWindowController.h"
#include "platform/core/Bundle.h"
#include "platform/core/HostClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/ModalResponse.h"
#include "recording/RecordingClock.h"
#include "recording/SessionControlling.h"
#include "tests/support/FakeSavePanels.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using qmotest::PulseTestServer;
using Status = SessionWindowModel::Status;

namespace {

constexpr int tickMs = 5;

// The longest gap between ticks of a main-thread timer since the last reset.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(tickMs);
        // A coarse timer may shift its ticks to fire together with others, and such a shift would
        // read as a stall.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }

    // The open gap restarts here too, so time spent before a step is not charged to it.
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    // Counts the gap still open since the last tick, because a call that blocks until the end of a
    // step gets its tick only after this reading. With the last tick at 10 ms, the reading at 50
    // ms and a longest gap of 6 ms so far, the result is 40.0. An idle loop reads about 5, the
    // interval itself, not 0.
    double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e6; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// With --log-events, names every event that keeps the main thread longer than 10 ms: its receiver, its
// type and how long it took (nested events are named too, each inside the one that dispatched it).
class ProbedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool logsEvents = false;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!logsEvents)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        // Type, name and class are read before the dispatch, because handling the event may delete
        // the receiver, as a deferred delete does.
        const int type = event->type();
        const QString name = receiver->objectName();
        const char* className = receiver->metaObject()->className();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        // elapsed() gives whole milliseconds, so the shortest event named took 11. The depth is
        // already lowered again: an outermost event prints 0, and a slow nested one prints before
        // it with a higher number.
        if (const qint64 ms = timer.elapsed(); ms > 10)
            std::fprintf(stderr, "mainthread: event %d to %s \"%s\" took %lld ms (depth %d)\n", type,
                         className, qPrintable(name), ms, m_depth);
        return handled;
    }

private:
    int m_depth = 0;
};

// Answers no sheet: the probe's steps ask for none, and one asked for is reported.
struct LoggedAlerts : platform::AlertPresenter {
    // The completion function is dropped, so work that waits for an answer goes on waiting until
    // its step runs out of time.
    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)>) override
    {
        std::fprintf(stderr, "mainthread: an alert was shown: %s\n", qPrintable(alert.messageText()));
    }
};

struct LoggedErrors : platform::ErrorPresenter {
    void presentError(const platform::Error& error, QWidget*) override
    {
        std::fprintf(stderr, "mainthread: an error was shown: %s\n",
                     qPrintable(error.localizedDescription()));
    }
};

// Runs the event loop until `done`, at most `seconds`.
bool waitUntil(const std::function<bool()>& done, int seconds = 60)
{
    QElapsedTimer deadline;
    deadline.start();
    // The condition is tested before the deadline and before any event runs, so one that already
    // holds succeeds at once. The deadline is looked at only between passes; a blocking event can
    // overrun it.
    while (!done()) {
        if (deadline.elapsed() > seconds * 1000)
            return false;
        // Sleeps until an event comes. The StallMeter's running timer supplies one about every 5
        // ms; without it a quiet application could sleep past the deadline.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Drives one application through the measured steps. launch() has to succeed before run(), which
// can be repeated with a new index each time, since the index names the saved file. report() also
// works after a failed run, and tearDown() comes last because the window and session are reached
// through the delegate it destroys.
class Probe {
public:
    Probe(const QString& folder, double seconds)
        : m_folder(folder)
        , m_seconds(seconds)
        , m_defaults(std::make_shared<platform::UserDefaults>(QDir(folder).filePath("defaults.conf")))
        , m_bundle(QStringLiteral(QMO_BUILD_DIR "/Quillmote Orvanta.app"))
    {}

    bool launch()
    {
        m_services = std::make_unique<ApplicationServices>([] {}, m_module);
        AppDelegate::Services made = m_services->services();
        // The substitutes go in before the delegate takes over `made`. It receives plain pointers
        // to members of this probe, which are declared before m_delegate and therefore outlive it.
        made.alerts = &m_alerts;
        made.viewingPresenters = {&m_alerts, &m_errors, &m_savePanels};
        made.defaults = m_defaults;
        made.bundle = &m_bundle;
        made.makeUpdateController = {}; // no update server here
        m_defaults->setValue("showCountdownBeforeRecording", false);
        m_delegate = std::make_unique<AppDelegate>(std::move(made));
        m_delegate->applicationDidFinishLaunching();
        // The configuration is dereferenced just below, so the wait covers its arrival as well as
        // the engine's start.
        if (!waitUntil([&] { return window().isEngineStarted() && session().configuration(); }))
            return false;
        auto configuration = *session().configuration();
        configuration.cameraDeviceUID = qmotest::TestCameraProvider::DefaultCameraID;
        configuration.audioDeviceConfigs = {{PulseTestServer::MicrophoneSource, 1.0f}};
        configuration.resolution = SessionConfiguration::VideoResolution::hd720;
        session().setConfiguration(configuration);
        // The new configuration counts as in effect once the video has a width; the delete step
        // ends on the same test.
        return waitUntil([&] { return session().videoDimensions().width() > 0; });
    }

    // One pass of every step; false when one does not finish.
    bool run(int index)
    {
        const QString saved = QDir(m_folder).filePath(QStringLiteral("Saved-%1.mp4").arg(index));
        // Taken before the recording starts, so that the stop step can wait for exactly one window
        // more: with 1 open now, it waits for 2.
        const size_t viewed = m_delegate->viewingWindows().size();
        ViewingWindowController* viewing = nullptr;
        // The steps are chained with &&, so the first that does not finish ends the pass and the
        // later ones are neither run nor measured. Each relies on the state its predecessor left
        // behind.
        return step("record", [&] { return startRecordingFor(m_seconds); }) &&
               step("stop",
                    [&] {
                        click(recordButton());
                        return waitUntil([&] { return m_delegate->viewingWindows().size() == viewed + 1; });
                    }) &&
               step("save",
                    [&] {
                        // The stop step has just seen the list grow, so back() is valid. The cast
                        // to a reference throws if the window is of another type, rather than
                        // giving null.
                        viewing =
                            &dynamic_cast<ViewingWindowController&>(*m_delegate->viewingWindows().back());
                        // Cleared first, so that an answer function found after saveRecording()
                        // comes from this call and not from an earlier pass. The panel has to be
                        // asked for during the call itself, as no events run in between.
                        m_savePanels.answer = nullptr;
                        viewing->saveRecording();
                        if (!m_savePanels.answer)
                            return false;
                        m_savePanels.answer(platform::ModalResponse::OK, QUrl::fromLocalFile(saved));
                        return waitUntil(
                            [&] { return viewing->status() == ViewingWindowController::Status::isFinalized; },
                            120);
                    }) &&
               step("record again", [&] { return startRecordingFor(m_seconds / 2); }) && step("delete", [&] {
                   // The second recording is still running here. Waiting for setup and a video
                   // width lets the next pass begin from the same state as the first.
                   window().model().discardRecording();
                   return waitUntil([&] {
                       return window().status() == Status::setup && session().videoDimensions().width() > 0;
                   });
               });
    }

    void report() const
    {
        double overall = 0;
        // The map is ordered by name, so the lines come out as delete, record, record again, save,
        // stop. An entry exists only once a time was added, so max_element never meets an empty
        // list.
        for (const auto& [name, stalls] : m_stalls) {
            const double longest = *std::max_element(stalls.begin(), stalls.end());
            overall = std::max(overall, longest);
            std::printf("main_thread_max_stall_ms_%s:", qPrintable(QString(name).replace(' ', '_')));
            for (const double stall : stalls)
                std::printf(" %.1f", stall);
            std::printf("  (max %.1f)\n", longest);
        }
        std::printf("main_thread_max_stall_ms: %.1f\n", overall);
    }

    // The delegate goes first because it was built from what the services handed out. The engine
    // and its module are members declared earlier and outlive both.
    void tearDown()
    {
        m_delegate.reset();
        m_services.reset();
    }

private:
    SessionWindowController& window() { return m_delegate->sessionWindowController(); }
    SessionControlling& session() { return m_delegate->session(); }
    QToolButton* recordButton()
    {
        return window().window()->findChild<QToolButton*>("toolbarStatusRecordingButton");
    }

    // An invalid time counts as 0, so a wait for some length simply continues until a valid one
    // appears.
    double recordedSeconds()
    {
        const platform::MediaTime recorded = session().recordingState().recordedTime;
        return recorded.isValid() ? recorded.seconds() : 0.0;
    }

    // As a user's click comes: in an event of its own, which --log-events then names.
    static void click(QToolButton* button)
    {
        // Nothing is clicked until the caller's waitUntil() runs the event loop, which places the
        // button's work inside the measured step.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    }

    // The length is judged by the session's recorded time, not by a clock started at the click, so
    // a slow start lengthens the step and does not shorten the recording.
    bool startRecordingFor(double seconds)
    {
        click(recordButton());
        return waitUntil(
            [&] { return window().status() == Status::recording && recordedSeconds() >= seconds; });
    }

    // Resets the meter, works and reads it at once, so setup between steps stays out. An
    // unfinished step still adds its time and appears in the report.
    bool step(const char* name, const std::function<bool()>& work)
    {
        // The cast is unchecked: a Probe needs a ProbedApplication as the application object.
        if (static_cast<ProbedApplication*>(QCoreApplication::instance())->logsEvents)
            std::fprintf(stderr, "mainthread: step \"%s\"\n", name);
        m_meter.reset();
        const bool finished = work();
        m_stalls[name].push_back(m_meter.longestMs());
        if (!finished)
            std::fprintf(stderr, "mainthread: the step \"%s\" did not finish\n", name);
        return finished;
    }

    QString m_folder;
    double m_seconds;
    std::shared_ptr<platform::UserDefaults> m_defaults;
    platform::Bundle m_bundle;
    LoggedAlerts m_alerts;
    LoggedErrors m_errors;
    qmotest::FakeSavePanels m_savePanels;
    StallMeter m_meter;
    std::map<QString, std::vector<double>> m_stalls;
    StandardApplicationEngine m_engine;
    // Holds a reference to m_engine, which is why the engine is declared first.
    EngineModule m_module{m_engine};
    std::unique_ptr<ApplicationServices> m_services;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform while the application object is built, so this has to precede it.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    // Points XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_STATE_HOME into the temporary folder, so a
    // run neither reads nor changes the user's own files there.
    for (const char* name : {"config", "cache", "state"}) {
        QDir().mkpath(QDir(folder.path()).filePath(name));
        qputenv(qPrintable(QStringLiteral("XDG_%1_HOME").arg(QString(name).toUpper())),
                QDir(folder.path()).filePath(name).toUtf8());
    }
    // GStreamer reads this when it starts. The folder is new, so the plugin registry is built
    // afresh and the user's stays untouched.
    qputenv("GST_REGISTRY", QDir(folder.path()).filePath("gst-registry.bin").toUtf8());
    ProbedApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    application.logsEvents = arguments.contains(QStringLiteral("--log-events"));
    // Takes the argument after the name. A name standing last gives the fallback; text that is no
    // number gives 0, which the limits below raise to 1 run or 0.5 s.
    const auto option = [&](const char* name, double fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toDouble() : fallback;
    };
    const int runs = std::max(1, int(option("--runs", 3)));
    const double seconds = std::max(0.5, option("--seconds", 2));

    const auto sound = PulseTestServer::startPrivate(QDir(folder.path()).filePath("pulse"));
    if (!sound || !sound->isRunning()) {
        std::fprintf(stderr, "mainthread: the private sound server did not start\n");
        return 1;
    }
    // Done before the probe creates the services and engine, so that they find the private server.
    sound->useForThisProcess();
    qmotest::TestCameraProvider::registerProvider();

    int result = 0;
    {
        // The inner scope destroys the probe while the sound server, the application and the
        // temporary folder still exist.
        Probe probe(folder.path(), seconds);
        if (!probe.launch()) {
            std::fprintf(stderr, "mainthread: the session window never had its camera\n");
            return 1;
        }
        for (int i = 0; i < runs && result == 0; ++i)
            if (!probe.run(i))
                result = 1;
        probe.report();
        probe.tearDown();
    }
    return result;
}
