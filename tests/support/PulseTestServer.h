#pragma once

#include "platform/core/Result.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace qmotest {

// A private PulseAudio server for tests: the one the PulseServer CTest fixture runs for the whole suite,
// or one a test starts in a folder of its own (for tests that stop, restart or reconfigure it).
// tests/support/README.md lists its devices. Use from one thread.
class PulseTestServer {
public:
    static inline const QString SpeakersSink = QStringLiteral("qmo_test_speakers");
    static inline const QString LoopbackSink = QStringLiteral("com.tobrenixgroup.quillmote.loopback");
    static inline const QString MicrophoneSource = QStringLiteral("qmo_test_microphone");
    // What is played into this sink comes out of MicrophoneSource.
    static inline const QString MicrophoneFeedSink = QStringLiteral("qmo_test_microphone_input");
    static inline const QString SilentMicrophoneSource = QStringLiteral("qmo_test_silent_microphone");
    // Microphones of other kinds, the way real ones differ: a generated tone delivered in bursts of
    // seconds, a remap over it, 44.1 kHz stereo, 48 kHz mono float, and one the server suspends
    // after a second without a reader (the last three hear what MicrophoneFeedSink plays).
    static inline const QString SineMicrophoneSource = QStringLiteral("qmo_test_sine_microphone");
    static inline const QString SineRemapMicrophoneSource = QStringLiteral("qmo_test_sine_remap_microphone");
    static inline const QString Microphone44kSource = QStringLiteral("qmo_test_microphone_44k");
    static inline const QString FloatMonoMicrophoneSource = QStringLiteral("qmo_test_float_mono_microphone");
    static inline const QString SuspendedMicrophoneSource = QStringLiteral("qmo_test_suspended_microphone");
    static inline const QStringList MicrophoneKinds{MicrophoneSource,          SineMicrophoneSource,
                                                    SineRemapMicrophoneSource, Microphone44kSource,
                                                    FloatMonoMicrophoneSource, SuspendedMicrophoneSource};

    // The fixture's server; the test main already points this process's libpulse at it.
    static PulseTestServer fixture();
    // A server of the caller's own, started now in folder (keep the path short: it holds the socket)
    // and stopped when the object goes away; nullptr when it could not start.
    static std::unique_ptr<PulseTestServer> startPrivate(const QString& folder);

    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;
    PulseTestServer(PulseTestServer&&) = default;
    ~PulseTestServer();

    QString folder() const { return m_folder; }
    // "unix:<socket>", the form PULSE_SERVER and pa_context_connect take.
    QString serverAddress() const;
    QString runtimePath() const;
    // Whether the server answers.
    bool isRunning() const;

    // Points libpulse and pulsesrc/pulsesink of this process at this server (PULSE_SERVER etc.).
    void useForThisProcess() const;

    bool start();
    bool stop();

    // Runs pactl against this server; its standard output, or an error with its standard error.
    platform::Result<QString> pactl(const QStringList& arguments) const;
    // The default sink's or source's name, read by a second client.
    QString defaultSinkName() const;
    QString defaultSourceName() const;

    // Plays a WAV file into a sink (MicrophoneFeedSink feeds the microphone) until the process ends or
    // is killed; the process is stopped when the returned object goes away.
    std::unique_ptr<QProcess> startPlaying(const QString& wavPath,
                                           const QString& sink = MicrophoneFeedSink) const;
    // Writes a 48 kHz mono 16-bit sine WAV file.
    static bool writeToneWav(const QString& path, double frequency, double seconds, double amplitude = 0.5);

private:
    PulseTestServer(QString folder, bool owned);
    bool runScript(const QString& action) const;

    QString m_folder;
    bool m_owned = false;
};

// A server of a test's own in a fresh folder of the build tree, stopped when the object goes away.
struct PrivatePulseServer {
    QTemporaryDir folder{QMO_BUILD_DIR "/pulse-XXXXXX"};
    std::unique_ptr<PulseTestServer> server = PulseTestServer::startPrivate(folder.path());
};

} // namespace qmotest
