// The countdown's sound: the generated resources decoded, mixed at their seconds, and played on the
// tests' private sound server from the instant the countdown starts.
#include "app/canvas/CaptureCountdownLayerController.h"
#include "app/canvas/CountdownSound.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/SoundBuffer.h"
#include "platform/media/SoundBufferPlayer.h"
#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The name is joined to the directory without looking whether the file exists, so a test can also
// ask for one that is missing.
QString resource(const QString& name)
{
    return QDir(QStringLiteral(QMO_RESOURCES_DIR)).filePath(name);
}

// The frames where the sound rises above the threshold after at least 0.2 s of quiet.
std::vector<qint64> onsets(const SoundBuffer& sound, float threshold = 0.05f)
{
    std::vector<qint64> found;
    // Silence is counted from frame 0, so a sound inside the first 0.2 s is no onset: at 48000 Hz
    // the earliest one that counts is at frame 9600.
    qint64 quietSince = 0;
    for (qint64 frame = 0; frame < sound.frameCount(); ++frame) {
        const bool loud = std::abs(sound.sample(frame, 0)) > threshold;
        // The gap is measured before quietSince moves. Within a clip the loud frames keep moving
        // it, so the wave's passes through zero do not read as new onsets.
        if (loud && frame - quietSince >= sound.sampleRate() / 5)
            found.push_back(frame);
        if (loud)
            quietSince = frame;
    }
    return found;
}

TEST(CountdownSound, TheResourcesDecodeToShortSoundsThatStartAtOnce)
{
    for (const QString name : {"Countdown.m4a", "Clapper.m4a"}) {
        const auto sound = SoundBuffer::decode(resource(name));
        ASSERT_TRUE(sound.ok()) << name.toStdString() << ": "
                                << sound.error().localizedDescription().toStdString();
        EXPECT_EQ(sound->sampleRate(), 48000);
        EXPECT_EQ(sound->channels(), 2);
        EXPECT_GT(sound->duration(), 0.05);
        EXPECT_LT(sound->duration(), 1.0);
        qint64 first = 0;
        // The bound on the frame count ends the search in a silent clip, where first becomes the
        // frame count and fails the check. Ten frames at 48000 Hz are about 0.2 ms.
        while (first < sound->frameCount() && std::abs(sound->sample(first, 0)) < 0.02f)
            ++first;
        EXPECT_LT(first, 10) << name.toStdString() << ": no encoder delay before the sound";
    }
    EXPECT_FALSE(SoundBuffer::decode(resource("Missing.m4a")).ok());
}

TEST(CountdownSound, TicksLandOnEachSecondAndTheClapperOneSecondAfterTheLast)
{
    const auto tick = SoundBuffer::decode(resource("Countdown.m4a"));
    const auto clapper = SoundBuffer::decode(resource("Clapper.m4a"));
    ASSERT_TRUE(tick.ok() && clapper.ok());
    // A count of 3 gives ticks at seconds 1, 2 and 3, the clapper at 4 and one more second for it
    // to sound: 5 * 48000 = 240000 frames.
    const SoundBuffer mixed = CountdownSound::mixCountdownSound(3, tick.value(), clapper.value());
    EXPECT_EQ(mixed.frameCount(), 5 * 48000);
    const std::vector<qint64> found = onsets(mixed);
    ASSERT_EQ(found.size(), 4u);
    for (size_t i = 0; i < found.size(); ++i) {
        // The first onset must lie in frames 48000 to 48047, the last in 192000 to 192047. The 48
        // frames leave room for the wave to climb over the threshold.
        EXPECT_GE(found[i], qint64(i + 1) * 48000) << i;
        EXPECT_LT(found[i], qint64(i + 1) * 48000 + 48) << i << ": within a millisecond";
    }
    // The clapper is noise, the tick a tone: the last onset is the clapper's.
    EXPECT_NEAR(mixed.sample(4 * 48000 + 100, 0), clapper->sample(100, 0), 1e-6);
    // The second tick starts at frame 96000, so frame 96100 must equal the clip's frame 100.
    // Reading channel 1 covers the side that onsets() does not look at.
    EXPECT_NEAR(mixed.sample(2 * 48000 + 100, 1), tick->sample(100, 1), 1e-6);
}

TEST(CountdownSound, MissingResourcesLeaveThoseSecondsSilent)
{
    const auto tick = SoundBuffer::decode(resource("Countdown.m4a"));
    ASSERT_TRUE(tick.ok());
    const SoundBuffer ticksOnly = CountdownSound::mixCountdownSound(2, tick.value(), std::nullopt);
    EXPECT_EQ(onsets(ticksOnly).size(), 2u);
    const SoundBuffer silent = CountdownSound::mixCountdownSound(2, std::nullopt, std::nullopt);
    EXPECT_EQ(silent.frameCount(), 4 * 48000);
    EXPECT_TRUE(onsets(silent).empty());
}

TEST(CountdownSound, MixingAddsClipsAndStopsAtTheEnd)
{
    // The target has 1000 frames, and mix() returns the frame where the clip begins: 0.25 s * 1000
    // = 250.
    SoundBuffer target(1.0, 1000, 1);
    const SoundBuffer one(0.5, 1000, 1);
    EXPECT_EQ(target.mix(one, 0.25, 1.0), 250);
    EXPECT_EQ(target.mix(SoundBuffer(0.5, 48000, 2), 0.0, 1.0), -1) << "another format is refused";
    EXPECT_EQ(target.mix(one, 1.5, 1.0), -1) << "beyond the end";
    EXPECT_EQ(target.mix(one, 0.9, 1.0), 900) << "the part that fits";

    const auto tick = SoundBuffer::decode(resource("Countdown.m4a"));
    ASSERT_TRUE(tick.ok());
    // Both ticks at the same place double each sample: 0.6 would become 1.2 and is held at 1.0.
    // The buffer's default format has to be the clips' own, or mix() would refuse them.
    SoundBuffer twice(1.0);
    twice.mix(tick.value(), 0.0, 1.0);
    twice.mix(tick.value(), 0.0, 1.0);
    const auto [low, high] = std::minmax_element(twice.samples().begin(), twice.samples().end());
    EXPECT_EQ(*high, 1.0f) << "a tick peaks above 0.5: twice it is clipped";
    EXPECT_EQ(*low, -1.0f);
}

TEST(CountdownSound, PlaysOnTheSoundServerFromTheCountdownsStart)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));
    CaptureCountdownLayerController::Environment environment;
    environment.countSoundPath = resource("Countdown.m4a");
    environment.finalSoundPath = resource("Clapper.m4a");
    environment.soundDevice = qmotest::PulseTestServer::SpeakersSink;
    environment.makeSound = [](const CaptureCountdownLayerController::Environment& made) {
        return std::make_unique<CountdownSound>(made.countSoundPath, made.finalSoundPath, made.soundDevice);
    };
    CaptureCountdownLayerController countdown(defaults, environment);
    // The two readings enclose startCountdown(), so the player's start time has to be the instant
    // of that call and not the later one when the server begins to play.
    const HostTime before = HostClock::system().now();
    bool done = false;
    countdown.startCountdown([&](bool) { done = true; });
    const HostTime after = HostClock::system().now();
    ASSERT_TRUE(countdown.soundPlayer());
    ASSERT_TRUE(waitUntil([&] { return countdown.soundPlayerHasStarted(); }));
    EXPECT_TRUE(countdown.soundPlayer()->isPlaying());
    ASSERT_TRUE(countdown.soundPlayer()->startTime().has_value());
    EXPECT_GE(*countdown.soundPlayer()->startTime(), before);
    EXPECT_LE(*countdown.soundPlayer()->startTime(), after);
    // Five seconds are the mix for a count of 3, the count that empty defaults give.
    EXPECT_EQ(countdown.soundPlayer()->buffer().frameCount(), 5 * 48000);
    const auto server = qmotest::PulseTestServer::fixture();
    EXPECT_TRUE(waitUntil([&] {
        const auto inputs = server.pactl({"list", "sink-inputs"});
        return inputs.ok() && inputs.value().contains("CanvasTests");
    })) << "the countdown's stream is on the server";
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

} // namespace
