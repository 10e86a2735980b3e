/*
 * Runs a PulseAudio server through a shell script and talks to it with the command-line clients
 * pactl and paplay. The server's folder ties these together: the script receives it as an
 * argument, and the clients' socket address is built from it. Script runs and queries block the
 * caller up to a time limit. An owned server is stopped by its object's destructor, while the
 * fixture's is left running.
 */
#include "tests/support/PulseTestServer.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace qmotest {

namespace {

const QString scriptPath = QStringLiteral(QMO_SOURCE_DIR "/tests/support/pulse-server.sh");

} // namespace

PulseTestServer::PulseTestServer(QString folder, bool owned)
    : m_folder(std::move(folder))
    , m_owned(owned)
{}

PulseTestServer::~PulseTestServer()
{
    // The defaulted move empties m_folder but leaves m_owned as it was, so the folder test keeps a
    // moved-from object from stopping the server that its new owner still uses.
    if (m_owned && !m_folder.isEmpty())
        stop();
}

PulseTestServer PulseTestServer::fixture()
{
    return PulseTestServer(QStringLiteral(QMO_BUILD_DIR "/pulse-fixture"), false);
}

std::unique_ptr<PulseTestServer> PulseTestServer::startPrivate(const QString& folder)
{
    // The constructor is private, out of reach of std::make_unique. The absolute path keeps the
    // socket address independent of the working directory.
    std::unique_ptr<PulseTestServer> server(new PulseTestServer(QDir(folder).absolutePath(), true));
    // On failure the object is destroyed here, and as it is owned, its destructor still runs the
    // script's stop action on the folder.
    if (!server->start())
        return nullptr;
    return server;
}

QString PulseTestServer::serverAddress() const
{
    return QStringLiteral("unix:") + m_folder + QStringLiteral("/runtime/native");
}

QString PulseTestServer::runtimePath() const
{
    return m_folder + QStringLiteral("/runtime");
}

bool PulseTestServer::isRunning() const
{
    return pactl({QStringLiteral("info")}).ok();
}

void PulseTestServer::useForThisProcess() const
{
    setenv("PULSE_SERVER", serverAddress().toLocal8Bit().constData(), 1);
    setenv("PULSE_RUNTIME_PATH", runtimePath().toLocal8Bit().constData(), 1);
}

bool PulseTestServer::start()
{
    return runScript(QStringLiteral("start"));
}

bool PulseTestServer::stop()
{
    return runScript(QStringLiteral("stop"));
}

bool PulseTestServer::runScript(const QString& action) const
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral("/bin/bash"), {scriptPath, action, m_folder});
    // A script that cannot start or takes over 30 seconds counts as failed; exitStatus() tells a
    // crash from an ordinary exit.
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

platform::Result<QString> PulseTestServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("pactl"),
                  QStringList{QStringLiteral("--server=") + serverAddress()} + arguments);
    const bool finished = process.waitForFinished(10000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString message = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        // The code -1 stands for a pactl that did not start or did not finish in time; otherwise
        // it is pactl's own exit code.
        return platform::Error(QStringLiteral("PulseTestServer"), finished ? process.exitCode() : -1,
                               {{platform::LocalizedDescriptionKey, message}});
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString PulseTestServer::defaultSinkName() const
{
    const auto name = pactl({QStringLiteral("get-default-sink")});
    return name ? name.value() : QString();
}

QString PulseTestServer::defaultSourceName() const
{
    const auto name = pactl({QStringLiteral("get-default-source")});
    return name ? name.value() : QString();
}

namespace {

// Ends its player with itself, so that no test leaves a player behind or a process object over a
// running child.
class PlayingProcess final : public QProcess {
public:
    ~PlayingProcess() override
    {
        if (state() == QProcess::NotRunning)
            return;
        // QProcess reports the end of its child only after a wait, so the kill is followed by one,
        // limited to 10 seconds.
        kill();
        if (!waitForFinished(10000))
            qWarning("The test sound player did not end");
    }
};

} // namespace

std::unique_ptr<QProcess> PulseTestServer::startPlaying(const QString& wavPath, const QString& sink) const
{
    auto player = std::make_unique<PlayingProcess>();
    player->start(QStringLiteral("paplay"), {QStringLiteral("--server=") + serverAddress(),
                                             QStringLiteral("--device=") + sink, wavPath});
    if (!player->waitForStarted(10000))
        return nullptr;
    return player;
}

bool PulseTestServer::writeToneWav(const QString& path, double frequency, double seconds, double amplitude)
{
    constexpr quint32 rate = 48000;
    const auto frames = static_cast<quint32>(seconds * rate);
    const quint32 dataBytes = frames * 2;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36. Half a second of sound has 24000 frames, 48000
    // data bytes and a size of 48036.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 frame = 0; frame < frames; ++frame) {
        const double phase = 2.0 * std::numbers::pi * frequency * frame / rate;
        // An amplitude from 0 to 1 keeps the sample within 16 bits; 0.5 peaks at 16384.
        out << static_cast<qint16>(std::lround(amplitude * 32767.0 * std::sin(phase)));
    }
    // Flushing here lets a failed write of buffered bytes reach the caller, which closing in the
    // destructor would not.
    return out.status() == QDataStream::Ok && file.flush();
}

} // namespace qmotest
