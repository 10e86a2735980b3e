/*
 * Switches the default output with a changer and checks when and how its completion is called. A
 * switch goes through two stages: the write, which startChanger() waits for, and the polls that
 * look for its effect, which run when the manual clock is advanced. Calling didChange() also
 * serves as a barrier, since it is answered after the work queued before it. Completions are
 * delivered on the main thread, so poll() drains the main queue last.
 */
#include "SystemAudioTestSupport.h"
#include "recording/systemaudio/DefaultOutputWriter.h"
#include "recording/systemaudio/SystemAudioDeviceChanger.h"
#include "tests/support/ManualHostClock.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qmotest::PulseTestServer;
using systemaudiotest::OwnServer;

namespace {

struct Finished {
    bool called = false;
    std::optional<platform::Error> error;
    bool onMainThread = false;
};

// The completion holds a reference, so the Finished must outlive any call of it; the tests declare
// it before the changer.
SystemAudioDeviceChanger::Completion recordInto(Finished& finished)
{
    return [&finished](const std::optional<platform::Error>& error) {
        finished = {true, error, QThread::currentThread() == qApp->thread()};
    };
}

// Runs one poll: the clock's work queues it, and reading the flag is served after it.
void poll(ManualHostClock& clock, const SystemAudioDeviceChanger& changer)
{
    clock.advance(1s);
    (void)changer.didChange();
    drainMainQueue();
}

// Returns with the write done and the first poll scheduled but not run, so a test can still step
// in between the two. The current generation is passed because a write under an ended one is
// dropped.
std::shared_ptr<SystemAudioDeviceChanger> startChanger(const QString& uniqueID, int timeout,
                                                       ManualHostClock& clock, Finished& finished)
{
    auto changer = SystemAudioDeviceChanger::start(audioDeviceForUID(uniqueID), timeout,
                                                   DefaultOutputWriter::shared().currentGeneration(),
                                                   recordInto(finished), clock);
    DefaultOutputWriter::shared().waitForPendingWrites();
    (void)changer->didChange(); // the write's answer has been handled: the first poll is scheduled
    return changer;
}

} // namespace

TEST(SystemAudioDeviceChanger, ConfirmsTheSwitchAtTheFirstPoll)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    ManualHostClock clock;
    Finished finished;
    const auto changer = startChanger(PulseTestServer::LoopbackSink, 3, clock, finished);
    EXPECT_EQ(own.server->defaultSinkName(), PulseTestServer::LoopbackSink);
    EXPECT_FALSE(finished.called); // not before a poll has seen it
    poll(clock, *changer);
    ASSERT_TRUE(finished.called);
    EXPECT_FALSE(finished.error.has_value());
    EXPECT_TRUE(finished.onMainThread);
    EXPECT_TRUE(changer->didChange());
}

TEST(SystemAudioDeviceChanger, EndsWithTimeoutOrCancelledWhenTheSwitchIsNotSeen)
{
    OwnServer own;
    ASSERT_TRUE(own.server);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timeout");
        ManualHostClock clock;
        Finished finished;
        const auto changer = startChanger(PulseTestServer::LoopbackSink, 1, clock, finished);
        // Somebody else takes the default back before the first poll.
        ASSERT_TRUE(own.server->pactl({"set-default-sink", PulseTestServer::SpeakersSink}));
        // Cancelling does not call the completion before cancel() returns; the answer is there by
        // the end of the next poll, hence the count of 1 below.
        if (cancel)
            changer->cancel();
        int polls = 0;
        // With a timeout of 1 the error comes at the tenth poll, when the clock has moved ten
        // seconds, so the limit goes by polls and not by this clock's seconds. The bound of 20
        // ends the loop if no answer comes.
        while (!finished.called && polls < 20) {
            poll(clock, *changer);
            ++polls;
        }
        ASSERT_TRUE(finished.called);
        EXPECT_EQ(polls, cancel ? 1 : 10);
        ASSERT_TRUE(finished.error.has_value());
        EXPECT_EQ(finished.error->domain(), "Quillmote_Orvanta.SystemAudioDeviceChanger.Error");
        EXPECT_EQ(finished.error->code(), qint64(cancel ? SystemAudioDeviceChanger::Error::cancelled
                                                        : SystemAudioDeviceChanger::Error::timeout));
        EXPECT_FALSE(changer->didChange());
    }
}

TEST(SystemAudioDeviceChanger, AWriteTheHardwareRefusesIsReportedAtOnce)
{
    ManualHostClock clock;
    Finished finished;
    // A source cannot be the default output.
    SystemAudioDeviceChanger::start(audioDeviceForUID(PulseTestServer::MicrophoneSource), 3,
                                    DefaultOutputWriter::shared().currentGeneration(), recordInto(finished),
                                    clock);
    // The clock is never advanced here, so the error can only come from the write's own answer and
    // not from a poll.
    ASSERT_TRUE(waitUntil([&] { return finished.called; }));
    ASSERT_TRUE(finished.error.has_value());
    EXPECT_EQ(finished.error->domain(), CoreAudioErrorDomain);
}
