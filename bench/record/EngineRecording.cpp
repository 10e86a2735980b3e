/*
 * Makes one recording in real time through a SessionController and leaves the movie, with the CPU
 * time spent before it, at the caller's path. EngineRecording::run sets up the sound server, the
 * camera and a temporary folder, then waits in turn for the devices, for a running session and,
 * after stopping, for the finished movie. The session reports through FinishWatch, whose fields
 * those waits examine. The order of the steps matters: the configuration names devices that must
 * already be listed, and the CPU time has to be taken just before recording starts.
 */
#include "EngineRecording.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/MediaErrors.h"
#include "recording/CaptureDeviceSetup.h"
#include "recording/SessionController.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/TestCameraProvider.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

using namespace platform;
using qmotest::PulseTestServer;
using qmotest::TestCameraProvider;

namespace {

// Stores what the session reports, so that run() can wait for it with plain conditions.
class FinishWatch : public SessionControllerDelegate {
public:
    void sessionConfigurationDidChange() override {}
    void recordingDidStart() override {}
    void recordingDidPauseOrResume(bool) override {}
    void captureDidFail(const Error& error) override { failure = error; }
    void recordingDidFinish(const std::optional<Error>& error) override { finished = error; }

    std::optional<Error> failure;
    // Empty until the recording ends. Then the outer optional is set, and the inner one holds the
    // error or is empty after a success, so has_value() means "ended", not "failed".
    std::optional<std::optional<Error>> finished;
};

// The session window's canvas at the window's default size.
constexpr QSize CanvasSize{960, 552};

// System audio without its play-through: the loopback device is recorded, nothing plays it back.
class SystemAudioWithoutPlaythrough final : public SystemAudioRecording {
public:
    SetupState setupState() const override { return m_state; }
    // The state is already running when this returns, while the completion follows from the main
    // queue, so the caller is not called back from inside its own call.
    void startRecordingSetup(Completion completion) override
    {
        m_state = SetupState::running;
        DispatchQueue::main().async([completion = std::move(completion)] { completion(std::nullopt); });
    }
    void reassertRecordingDevice() override {}
    void stopRecordingSystemAudio() override { m_state = SetupState::none; }

private:
    SetupState m_state = SetupState::none;
};

Error failure(const QString& what)
{
    return MediaErrors::runtimeFailure(what);
}

// Every device named here is also checked by devicesListed(); a device added to one belongs in the
// other.
SessionConfiguration userConfiguration()
{
    SessionConfiguration configuration;
    configuration.resolution = SessionConfiguration::VideoResolution::hd1080;
    configuration.cameraDeviceUID = QString::fromLatin1(TestCameraProvider::DefaultCameraID);
    configuration.audioDeviceConfigs = {{PulseTestServer::MicrophoneSource, 1.0f},
                                        {PulseTestServer::SilentMicrophoneSource, 1.0f}};
    configuration.systemAudio = true;
    return configuration;
}

// The loopback device is among them because the configuration records system audio as well as the
// microphones.
bool devicesListed()
{
    const auto& registry = CaptureDeviceSetup::systemRegistry();
    return registry.device(QString::fromLatin1(TestCameraProvider::DefaultCameraID)) &&
           registry.device(PulseTestServer::MicrophoneSource) &&
           registry.device(PulseTestServer::SilentMicrophoneSource) &&
           registry.device(QuillmoteIdentifiers::LoopbackDeviceUID);
}

// The main thread idles in its event loop meanwhile, as the application's does, instead of waking every
// few milliseconds to poll. A precise timer: a coarse one may end a long wait 5 % early or late.
void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// User plus system time of all threads of this process so far; child processes are not in
// RUSAGE_SELF. With 1.5 s of user and 0.25 s of system time it returns 1.75.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Written as plain text with three decimals, such as "1.750", which the benchmark reads back and
// subtracts from the child's total CPU time.
Status writeSetupCpu(const QString& moviePath)
{
    QFile file(EngineRecording::setupCpuPath(moviePath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QByteArray::number(processCpuSeconds(), 'f', 3)) < 0)
        return failure(QStringLiteral("The set-up's CPU time cannot be written: %1").arg(file.errorString()));
    return {};
}

} // namespace

// The writer here and the reader in the benchmark both take the name from this method:
// "engine-0.mov" gives "engine-0.mov.setup-cpu".
QString EngineRecording::setupCpuPath(const QString& moviePath)
{
    return moviePath + QStringLiteral(".setup-cpu");
}

// A new variant needs a case here and a place in variantNamed()'s list; without them it would be
// passed to the child process as "user".
QString EngineRecording::name(Variant variant)
{
    switch (variant) {
    case Variant::noPreview:
        return QStringLiteral("no-preview");
    case Variant::noPlaythrough:
        return QStringLiteral("no-playthrough");
    case Variant::monitoring:
        return QStringLiteral("monitoring");
    case Variant::user:
        break;
    }
    return QStringLiteral("user");
}

// An unknown or empty name gives the full setup, which is also what a command line without a
// variant argument gets.
EngineRecording::Variant EngineRecording::variantNamed(const QString& name)
{
    for (const Variant variant : {Variant::noPreview, Variant::noPlaythrough, Variant::monitoring})
        if (name == EngineRecording::name(variant))
            return variant;
    return Variant::user;
}

Status EngineRecording::run(const QString& moviePath, int seconds, Variant variant)
{
    qmotest::PrivatePulseServer pulse;
    if (!pulse.server)
        return failure(QStringLiteral("The sound server did not start."));
    pulse.server->useForThisProcess();
    // Connected first, so that the registry does not list its devices afresh under a running session.
    if (!waitUntil([] { return PulseConnection::shared()->isConnected(); }))
        return failure(QStringLiteral("The sound server does not answer."));
    TestCameraProvider::registerProvider();
    // Placed beside the movie so that the final rename can stay within one file system. The folder
    // and whatever is left in it go when this method returns.
    QTemporaryDir folder(QFileInfo(moviePath).absolutePath() + QStringLiteral("/engine-XXXXXX"));
    FinishWatch watch;
    SystemAudioWithoutPlaythrough withoutPlaythrough;
    SystemAudioRecording& systemAudio =
        variant == Variant::noPlaythrough ? withoutPlaythrough : SystemAudioRecording::shared();
    SessionController::Environment environment;
    environment.movieFolder = [path = folder.path()] { return Result<QString>(path); };
    // Settings of its own keep the run independent of any that the user has stored.
    environment.defaults = std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    environment.systemAudio = &systemAudio;
    // Set before the session is created, so that the settings are there from its start.
    if (variant == Variant::monitoring) {
        environment.defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioKey, true);
        environment.defaults->setValue(QuillmoteIdentifiers::MonitorMicrophoneAudioDeviceUIDKey,
                                       PulseTestServer::SpeakersSink);
    }
    SessionController session(std::move(environment));
    session.setDelegate(&watch);
    if (variant != Variant::noPreview)
        session.preview().setViewSize(CanvasSize);
    if (!waitUntil(devicesListed))
        return failure(QStringLiteral("The test devices are not listed."));
    session.setConfiguration(userConfiguration());
    // A reported failure ends the wait early. Without a preview there is no frame to wait for, so
    // that variant needs only the system audio to be running.
    const bool ready = waitUntil([&] {
        return watch.failure ||
               ((variant == Variant::noPreview || !session.preview().latestFrame().isNull()) &&
                systemAudio.setupState() == SystemAudioRecording::SetupState::running);
    });
    // The session's own error says more than the general message, which is left for a wait that
    // ran out.
    if (!ready || watch.failure)
        return watch.failure ? *watch.failure : failure(QStringLiteral("The session did not get ready."));
    // Sound-server sources deliver their first buffer a second or so after they start.
    runEventLoopFor(std::chrono::seconds(2));
    // Taken after the two-second wait and directly before the start, so that the wait counts as
    // set-up and not as recording.
    if (const Status written = writeSetupCpu(moviePath); !written)
        return written;
    if (const Status started = session.startRecording(); !started)
        return started.error();
    runEventLoopFor(std::chrono::seconds(seconds));
    session.stopRecording();
    // The result arrives through the delegate, and the movie is not touched before it has.
    if (!waitUntil([&] { return watch.finished.has_value(); }))
        return MediaErrors::recordingDidNotFinish();
    // Comes before the result is examined, so a recording that ended with an error is shut down
    // the same way.
    session.setConfiguration(std::nullopt);
    systemAudio.stopRecordingSystemAudio();
    // The wait above guarantees the outer optional; the first star reaches the inner one, the
    // second its error.
    if (*watch.finished)
        return **watch.finished;
    // QFile::rename does not overwrite, and the benchmark's variants reuse one path within a run.
    QFile::remove(moviePath);
    if (!QFile::rename(session.movieURL()->toLocalFile(), moviePath))
        return failure(QStringLiteral("The movie cannot be moved."));
    return {};
}
