#include "platform/audio/AudioHardwareErrors.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/PulseRecordStream.h"
#include "tests/support/ManualHostClock.h"
#include "tests/support/PulseTestServer.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

using namespace platform;
using qmotest::PulseTestServer;

namespace {

using PrivateServer = qmotest::PrivatePulseServer;

// What observers heard, written on libpulse's thread and read on the test's.
class Record {
public:
    void add(const QString& entry)
    {
        const std::lock_guard lock(m_mutex);
        m_entries << entry;
    }
    QStringList entries() const
    {
        const std::lock_guard lock(m_mutex);
        return m_entries;
    }
    bool waitFor(const QString& entry) const
    {
        return QTest::qWaitFor([&] { return entries().contains(entry); }, 10000);
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

PulseConnection::Observer recordingObserver(Record& record, const QString& name)
{
    PulseConnection::Observer observer;
    observer.connectionChanged = [&record, name](pa_context*, bool connected) {
        record.add(name + (connected ? " connected" : " lost"));
    };
    observer.serverEvent = [&record, name](pa_context*, int, uint32_t) { record.add(name + " event"); };
    return observer;
}

// Sound-server warnings, from any thread.
Record* warnings = nullptr;
void recordAudioWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && warnings && QLatin1String(context.category) == "qmo.platform.audio")
        warnings->add(message);
}

} // namespace

TEST(PulseConnection, ReportsTheLossAndTheReturnOfItsServer)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    PulseConnection connection(own.server->serverAddress());
    ASSERT_TRUE(connection.isConnected());
    Record record;
    connection.addObserver(&record, recordingObserver(record, "observer"));
    Record loggedWarnings;
    warnings = &loggedWarnings;
    const QtMessageHandler previousHandler = qInstallMessageHandler(recordAudioWarnings);

    ASSERT_TRUE(own.server->stop());
    EXPECT_TRUE(record.waitFor("observer lost"));
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(PulseConnection::Call(connection).status().error().code(), AudioHardwareNotRunningError);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loggedWarnings.entries().isEmpty(); }, 10000));

    ASSERT_TRUE(own.server->start());
    EXPECT_TRUE(record.waitFor("observer connected"));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_TRUE(PulseConnection::Call(connection).status().ok());
    // Nothing else was reported in between, however often it tried while the server was away.
    EXPECT_EQ(record.entries(), (QStringList{"observer lost", "observer connected"}));

    qInstallMessageHandler(previousHandler);
    warnings = nullptr;
    connection.removeObserver(&record);
}

TEST(PulseConnection, ABlockingCallOnTheServersThreadFailsAtOnce)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    PulseConnection connection(own.server->serverAddress());
    std::atomic<qint32> code = 0;
    PulseConnection::Observer observer;
    observer.serverEvent = [&](pa_context*, int, uint32_t) {
        const PulseConnection::Call call(connection);
        code = call.status() ? -1 : call.status().error().code();
    };
    connection.addObserver(&code, std::move(observer));
    ASSERT_TRUE(own.server->pactl({"load-module", "module-null-sink", "sink_name=plugged_in"}).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return code != 0; }, 10000));
    EXPECT_EQ(code, AudioHardwareIllegalOperationError);
    connection.removeObserver(&code);
}

TEST(PulseConnection, ARemovedObserverIsNeverCalledAgain)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    PulseConnection connection(own.server->serverAddress());
    Record record;
    const int staying = 0;
    const int leaving = 0;
    connection.addObserver(&staying, recordingObserver(record, "staying"));
    connection.addObserver(&leaving, recordingObserver(record, "leaving"));
    connection.removeObserver(&leaving);

    // Events reach the observers in one pass, so once the one that stays has heard of the new sink the
    // other one would have too.
    ASSERT_TRUE(own.server->pactl({"load-module", "module-null-sink", "sink_name=plugged_in"}).ok());
    ASSERT_TRUE(record.waitFor("staying event"));
    EXPECT_FALSE(record.entries().contains("leaving event"));
    connection.removeObserver(&staying);
}

// A closed connection joins libpulse's thread and ends its record streams; calls after it fail at once,
// and streams still held let go of it safely.
TEST(PulseConnection, AClosedConnectionEndsItsStreamsAndAnswersNothing)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    auto connection = std::make_shared<PulseConnection>(own.server->serverAddress());
    ASSERT_TRUE(connection->isConnected());
    std::atomic<int> chunks = 0;
    std::atomic<bool> failed = false;
    auto stream = PulseRecordStream::open(
        connection, PulseTestServer::SineMicrophoneSource, QStringLiteral("closing"),
        {[&](const PulseRecordStream::Chunk&) { ++chunks; }, [&](const Error&) { failed = true; }});
    ASSERT_TRUE(stream.ok()) << stream.error().localizedDescription().toStdString();
    EXPECT_EQ(stream.value()->format().rate, 48000);
    EXPECT_EQ(stream.value()->format().channels, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks > 0; }, 10000));

    connection->close();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(connection->isConnected());
    const PulseConnection::Call call(*connection);
    EXPECT_EQ(call.status().error().code(), AudioHardwareNotRunningError);
    connection->close();
    stream.value().reset();
}

TEST(PulseRecordStream, AMissingSourceIsRefusedWhenOpened)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    const auto connection = std::make_shared<PulseConnection>(own.server->serverAddress());
    const auto stream =
        PulseRecordStream::open(connection, QStringLiteral("no_such_source"), QStringLiteral("missing"), {});
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().code(), AudioHardwareBadDeviceError);
}

// The server's first latency reports of a stream count the wait for its first samples (over half a
// second from a source fed by a sink's monitor); a stream anchored there would stamp all its samples
// that much early and hold every other track of a recording back by as much. On a clock that stands
// still, the first chunk must be stamped at most a few fragments before the moment it is read.
TEST(PulseRecordStream, TheFirstChunkIsStampedWhenItArrivesNotWhenTheStreamStarted)
{
    PrivateServer own;
    ASSERT_TRUE(own.server);
    const auto connection = std::make_shared<PulseConnection>(own.server->serverAddress());
    const ManualHostClock clock(HostTime::fromNanoseconds(3'600'000'000'000));
    std::mutex mutex;
    std::optional<HostTime> firstStamp;
    auto stream =
        PulseRecordStream::open(connection, PulseTestServer::MicrophoneSource, QStringLiteral("first stamp"),
                                {[&](const PulseRecordStream::Chunk& chunk) {
                                     const std::lock_guard lock(mutex);
                                     if (!firstStamp)
                                         firstStamp = chunk.captureTime;
                                 },
                                 {}},
                                clock);
    ASSERT_TRUE(stream.ok()) << stream.error().localizedDescription().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return firstStamp.has_value();
        },
        10000));
    const std::lock_guard lock(mutex);
    EXPECT_LE(*firstStamp, clock.now());
    EXPECT_GE(*firstStamp, clock.now() - std::chrono::milliseconds(250))
        << "stamped " << (clock.now() - *firstStamp).count() / 1'000'000 << " ms before it was read";
}
