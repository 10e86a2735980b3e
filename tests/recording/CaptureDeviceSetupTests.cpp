#include "platform/media/MediaErrors.h"
#include "recording/CaptureDeviceSetup.h"
#include "tests/recording/LiveCaptureDevices.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace platform;
using Configuration = SessionConfiguration;
using Devices = LiveCaptureDevices;

// Each case runs in its own process with a sound server of its own, started before the registry.

namespace {

// A running capture session with a movie-file output, as the capture controller keeps them.
struct Capture {
    CaptureSession session;
    std::shared_ptr<MovieFileOutput> output = MovieFileOutput::create();
    CaptureDeviceSetup devices;

    explicit Capture(CaptureDeviceSetup::Devices source = CaptureDeviceSetup::Devices::system())
        : devices(std::move(source), session)
    {
        session.startRunning();
        EXPECT_TRUE(session.addOutput(output));
        devices.setFileOutput(output);
    }
    ~Capture() { session.stopRunning(); }
};

} // namespace

// Microphones that stay keep their inputs and come first; a failed input is recorded and retried at
// the next change; a repeated id is set up once; an unknown id takes no part.
TEST(CaptureDeviceSetup, MicrophoneReconciliationAndRetry)
{
    Devices devices;
    QStringList failing;
    CaptureDeviceSetup::Devices source = CaptureDeviceSetup::Devices::system();
    source.makeInput =
        [&failing, system = source.makeInput](
            std::shared_ptr<CaptureDevice> device) -> Result<std::shared_ptr<CaptureDeviceInput>> {
        if (failing.contains(device->uniqueID()))
            return MediaErrors::deviceNotAvailable(device->localizedName());
        return system(device);
    };
    Capture capture(source);
    QTemporaryDir folder;
    // An id that would change a pipeline description is only ever looked up as a device's unique id.
    const QString injected = folder.filePath(QStringLiteral("injected"));
    const QString A = Devices::Microphone, B = Devices::SilentMicrophone,
                  unknown = Devices::Microphone + QStringLiteral(" ! filesink location=") + injected;
    struct Step {
        const char* name;
        QList<Configuration::AudioDeviceConfig> microphones;
        QStringList failing;
        QStringList expected;   // the states, in order
        QStringList withInput;  // those that have an input
        QStringList keptInputs; // those whose input is the one of the step before
        size_t errors;
    };
    const std::vector<Step> steps{
        {"one", {{A, 1.0f}}, {}, {A}, {A}, {}, 0},
        {"one added fails", {{A, 0.5f}, {B, 1.0f}}, {B}, {A, B}, {A}, {A}, 1},
        {"retried, order kept", {{B, 1.0f}, {A, 0.5f}}, {}, {A, B}, {A, B}, {A}, 0},
        {"repeated id, one removed", {{B, 0.25f}, {B, 0.75f}}, {}, {B}, {B}, {B}, 0},
        {"unknown id", {{unknown, 1.0f}}, {}, {}, {}, {}, 0},
    };
    std::map<QString, std::shared_ptr<CaptureDeviceInput>> previous;
    for (const Step& step : steps) {
        failing = step.failing;
        const Configuration configuration = Devices::configuration(std::nullopt, step.microphones);
        capture.devices.apply(configuration);
        capture.devices.applyVolumes(configuration);
        QStringList states, withInput, kept;
        std::map<QString, std::shared_ptr<CaptureDeviceInput>> current;
        for (const auto& state : capture.devices.audioDevices()) {
            states << state.deviceUID;
            if (state.input)
                withInput << state.deviceUID;
            if (state.input && previous[state.deviceUID] == state.input)
                kept << state.deviceUID;
            current[state.deviceUID] = state.input;
            const auto config = std::find_if(step.microphones.begin(), step.microphones.end(),
                                             [&](const auto& c) { return c.deviceUID == state.deviceUID; });
            if (state.outputConnection) {
                EXPECT_EQ(state.outputConnection->audioChannels().first()->volume(), config->volume)
                    << step.name;
            }
        }
        EXPECT_EQ(states, step.expected) << step.name;
        EXPECT_EQ(withInput, step.withInput) << step.name;
        EXPECT_EQ(kept, step.keptInputs) << step.name;
        EXPECT_EQ(capture.devices.deviceErrors().size(), step.errors) << step.name;
        EXPECT_EQ(capture.session.inputs().size(), withInput.size()) << step.name;
        previous = current;
    }
    EXPECT_FALSE(QFileInfo::exists(injected));
}

// The camera's size comes from the resolution table when its input is made, and stays with the input.
TEST(CaptureDeviceSetup, CameraSizeFollowsTheResolutionWhenTheInputIsMade)
{
    Devices devices;
    Capture capture;
    EXPECT_EQ(capture.devices.videoDimensions(), (VideoDimensions{1280, 720}));
    const auto apply = [&](std::optional<QString> camera, Configuration::VideoResolution resolution) {
        capture.devices.apply(
            Devices::configuration(std::move(camera), {}, Configuration::OutputChoice::standard, resolution));
    };
    apply(Devices::CameraID, Configuration::VideoResolution::hd1440);
    EXPECT_EQ(capture.devices.videoDimensions(), (VideoDimensions{2560, 1440}));
    ASSERT_TRUE(capture.output->connection(MediaType::Video));
    apply(Devices::CameraID, Configuration::VideoResolution::hd720);
    EXPECT_EQ(capture.devices.videoDimensions(), (VideoDimensions{2560, 1440}))
        << "an input that stays keeps its format";
    apply(std::nullopt, Configuration::VideoResolution::hd720);
    EXPECT_FALSE(capture.output->connection(MediaType::Video));
    EXPECT_EQ(capture.devices.videoDimensions(), (VideoDimensions{2560, 1440}));
    apply(Devices::CameraID, Configuration::VideoResolution::automatic);
    EXPECT_EQ(capture.devices.videoDimensions(), (VideoDimensions{1920, 1080}));
}
