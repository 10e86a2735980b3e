/*
 * Turns a session configuration into inputs and connections of the capture session, and keeps a
 * state for the camera, the system audio and the microphones from one call to the next. apply()
 * passes configured devices to setUpDevice(), which keeps a state whose input is still in the
 * session; otherwise it looks the device up, makes an input and takes the audio or the video path.
 * Both paths put encoder settings on a connection to m_fileOutput, so that output has to be set
 * before a device is set up. A state that holds an error has no input, which is why the next
 * apply() tries that device again.
 */
#include "recording/CaptureDeviceSetup.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/media/CaptureDeviceRegistry.h"
#include "platform/media/MediaErrors.h"
#include "recording/AVFVideoSettings.h"
#include "recording/CaptureAudioSettings.h"
#include "recording/RecordingLogging.h"
#include "recording/TobrenixAdditions.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double CameraFrameRate = 30.0;
constexpr quint32 CameraFormatOptions = 10; // prefer the larger size; bit 3 means nothing
// 100/3000 s is 1/30 s, one frame at CameraFrameRate; change the two together.
const MediaTime CameraFrameDuration{100, 3000};

VideoDimensions captureDimensions(SessionConfiguration::VideoResolution resolution)
{
    switch (resolution) {
    case SessionConfiguration::VideoResolution::hd1440:
        return {2560, 1440};
    case SessionConfiguration::VideoResolution::hd720:
        return {1280, 720};
    // Automatic means 1080 here: both leave the switch for the return below it.
    case SessionConfiguration::VideoResolution::automatic:
    case SessionConfiguration::VideoResolution::hd1080:
        break;
    }
    return {1920, 1080};
}

// Every choice other than ProRes is written as H.264, and only H.264 gets a profile level and
// frame reordering.
QVariantMap videoSettings(SessionConfiguration::OutputChoice output)
{
    AVFVideoSettings settings;
    settings.color = AVFVideoSettings::Color::rec709;
    if (output == SessionConfiguration::OutputChoice::proRes) {
        settings.codec = AVFVideoSettings::Codec::proRes422;
    } else {
        settings.codec = AVFVideoSettings::Codec::h264;
        settings.profileLevel = AVFVideoSettings::ProfileLevel::H264HighAutoLevel;
        settings.allowFrameReordering = true;
    }
    return settings.outputSettings();
}

QVariantMap audioSettings(SessionConfiguration::OutputChoice output)
{
    return output == SessionConfiguration::OutputChoice::proRes ? proResAudioSettings()
                                                                : standardAudioSettings();
}

// A null connection is accepted because the state of a device that failed has none.
void setChannelVolumes(const std::shared_ptr<CaptureConnection>& connection, float volume)
{
    if (!connection)
        return;
    for (const auto& channel : connection->audioChannels())
        channel->setVolume(volume);
}

} // namespace

CaptureDeviceRegistry& CaptureDeviceSetup::systemRegistry()
{
    // The static is initialized once, on the first call, so the sink name is set before any lookup
    // or signal connection made through this function.
    static CaptureDeviceRegistry& registry = []() -> CaptureDeviceRegistry& {
        // The loopback device's input is its sink's monitor, which the registry lists only when asked to.
        CaptureDeviceRegistry::shared().setLoopbackSinkNames({QuillmoteIdentifiers::LoopbackDeviceUID});
        return CaptureDeviceRegistry::shared();
    }();
    return registry;
}

CaptureDeviceSetup::Devices CaptureDeviceSetup::Devices::system()
{
    return {
        [](const QString& uniqueID) { return systemRegistry().device(uniqueID); },
        [](std::shared_ptr<CaptureDevice> device) { return CaptureDeviceInput::create(std::move(device)); },
        [](QObject* context, std::function<void()> changed) {
            // The context is the receiver, so Qt drops the connection when that object is
            // destroyed.
            QObject::connect(&systemRegistry(), &CaptureDeviceRegistry::devicesChanged, context,
                             std::move(changed));
        }};
}

CaptureDeviceSetup::CaptureDeviceSetup(Devices devices, CaptureSession& session)
    : m_devices(std::move(devices))
    , m_session(session)
{}

void CaptureDeviceSetup::watchDeviceChanges(QObject* context, std::function<void()> changed) const
{
    if (m_devices.watchChanges)
        m_devices.watchChanges(context, std::move(changed));
}

void CaptureDeviceSetup::apply(const SessionConfiguration& configuration)
{
    if (configuration.cameraDeviceUID) {
        // The old state is moved in and the result takes its place, so setUpDevice() decides
        // whether it is kept, replaced or released. The camera has no volume, hence the 0.
        m_camera = setUpDevice(*configuration.cameraDeviceUID, std::move(m_camera), 0, configuration);
    } else if (m_camera) {
        removeDeviceState(*m_camera);
        m_camera.reset();
    }
    if (configuration.systemAudio) {
        m_systemAudio = setUpDevice(QuillmoteIdentifiers::LoopbackDeviceUID, std::move(m_systemAudio),
                                    configuration.systemAudioInputGain, configuration);
    } else if (m_systemAudio) {
        removeDeviceState(*m_systemAudio);
        m_systemAudio.reset();
    }
    applyMicrophones(configuration);
}

// Works in two passes: the first keeps or releases the microphones already held, the second adds
// the new ones. With A and B held and B and C configured, A is removed, B stays and C is added,
// giving B, C.
void CaptureDeviceSetup::applyMicrophones(const SessionConfiguration& configuration)
{
    const auto& configs = configuration.audioDeviceConfigs;
    const auto configFor = [&](const QString& uniqueID) {
        return std::find_if(configs.begin(), configs.end(),
                            [&](const auto& config) { return config.deviceUID == uniqueID; });
    };
    std::vector<DeviceState> stayed;
    for (DeviceState& state : m_audioDevices) {
        const auto config = configFor(state.deviceUID);
        if (config == configs.end()) {
            removeDeviceState(state);
            continue;
        }
        // The UID comes from the configuration, not from the state: the state is moved in the same
        // call, and the parameter is a reference.
        if (auto kept = setUpDevice(config->deviceUID, std::move(state), config->volume, configuration))
            stayed.push_back(std::move(*kept));
    }
    const auto isStaying = [&](const QString& uniqueID) {
        return std::any_of(stayed.begin(), stayed.end(),
                           [&](const DeviceState& state) { return state.deviceUID == uniqueID; });
    };
    for (const auto& config : configs) {
        // The check also sees microphones added earlier in this loop, so a UID configured twice is
        // not set up again once it has a state; the first entry's volume counts.
        if (isStaying(config.deviceUID))
            continue;
        if (auto added = setUpDevice(config.deviceUID, std::nullopt, config.volume, configuration))
            stayed.push_back(std::move(*added));
    }
    m_audioDevices = std::move(stayed);
}

// Inputs are compared by pointer, so a new input for the same device does not count as this one.
bool CaptureDeviceSetup::isInSession(const DeviceState& state) const
{
    return state.input && m_session.inputs().contains(state.input);
}

std::optional<CaptureDeviceSetup::DeviceState>
CaptureDeviceSetup::setUpDevice(const QString& uniqueID, std::optional<DeviceState> existing, float volume,
                                const SessionConfiguration& configuration)
{
    // Only the stored volume changes here. The channels get it from applyVolumes(), and the
    // connection's output settings and the camera's format stay as they were.
    if (existing && existing->deviceUID == uniqueID && existing->device && isInSession(*existing)) {
        existing->volume = volume;
        return existing;
    }
    // Another device was held in this place: its input leaves the session before the new one is
    // tried, and it is no fallback if the new one fails.
    if (existing && existing->deviceUID != uniqueID) {
        removeDeviceState(*existing);
        existing.reset();
    }
    // What is left has the same UID but no input in the session. It is handed back if the device
    // cannot be found, so an error it carries stays reported.
    std::optional<DeviceState> fallback = std::move(existing);
    const std::shared_ptr<CaptureDevice> device = m_devices.deviceForUID(uniqueID);
    if (!device)
        return fallback;
    auto input = m_devices.makeInput(device);
    if (!input) {
        qCWarning(lcRecording) << "No input for" << uniqueID << ":" << input.error().localizedDescription();
        return DeviceState{uniqueID, nullptr, nullptr, nullptr, 0, input.error()};
    }
    DeviceState state{uniqueID, device, *input, nullptr, volume, std::nullopt};
    // Audio is asked for first, so a device with both audio and video is set up as an audio
    // device.
    if (device->hasMediaType(MediaType::Audio))
        return setUpAudioDevice(std::move(state), configuration);
    return setUpVideoDevice(std::move(state), std::move(fallback), configuration);
}

std::optional<CaptureDeviceSetup::DeviceState>
CaptureDeviceSetup::setUpAudioDevice(DeviceState state, const SessionConfiguration& configuration)
{
    // The input joins without automatic connections, so that the one built below, to the movie
    // output, can carry this device's own volume and settings.
    if (!m_session.addInputWithNoConnections(state.input)) {
        const Error error = MediaErrors::deviceNotAvailable(state.device->localizedName());
        qCWarning(lcRecording) << "The session takes no input for" << state.deviceUID;
        return DeviceState{state.deviceUID, nullptr, nullptr, nullptr, 0, error};
    }
    auto connection = std::make_shared<CaptureConnection>(state.input->ports(), m_fileOutput);
    // Set before the connection joins the session, so the volume is in place when samples begin to
    // flow.
    setChannelVolumes(connection, state.volume);
    if (!m_session.addConnection(connection)) {
        // The error state returned below holds no input, so nothing could remove this one later.
        m_session.removeInput(state.input);
        const Error error = MediaErrors::deviceNotAvailable(state.device->localizedName());
        qCWarning(lcRecording) << "The movie output takes no connection from" << state.deviceUID;
        return DeviceState{state.deviceUID, nullptr, nullptr, nullptr, 0, error};
    }
    m_fileOutput->setOutputSettings(audioSettings(configuration.output), connection);
    state.outputConnection = std::move(connection);
    return state;
}

// Best effort: a failure is logged and set-up goes on with whatever format the camera has.
void CaptureDeviceSetup::configureCameraFormat(CaptureDevice& device,
                                               const SessionConfiguration& configuration)
{
    if (const Status locked = device.lockForConfiguration(); !locked) {
        qCInfo(lcRecording) << "The camera keeps its format:" << locked.error().localizedDescription();
        return;
    }
    const auto format = TobrenixAdditions::zq_bestFormatForDimensions(
        device, captureDimensions(configuration.resolution), CameraFrameRate, 0, CameraFormatOptions);
    if (format) {
        if (const Status set = device.setActiveFormat(*format); !set)
            qCWarning(lcRecording) << "Cannot set the camera's format:" << set.error().localizedDescription();
        // The duration is worked out for the chosen format, so it follows the choice of format.
        const MediaTime duration = TobrenixAdditions::zq_frameDurationClosestTo(*format, CameraFrameDuration);
        if (const Status set = device.setActiveVideoMinFrameDuration(duration); !set)
            qCWarning(lcRecording) << "Cannot set the camera's frame rate:"
                                   << set.error().localizedDescription();
    }
    // Reached after every successful lock, also when no format was found or a setter failed.
    device.unlockForConfiguration();
}

// Here the session makes the connections itself when the input is added, so the one that reaches
// the movie output has to be searched for. On failure the fallback is returned and the reason is
// only logged.
std::optional<CaptureDeviceSetup::DeviceState>
CaptureDeviceSetup::setUpVideoDevice(DeviceState state, std::optional<DeviceState> fallback,
                                     const SessionConfiguration& configuration)
{
    configureCameraFormat(*state.device, configuration);
    if (!m_session.addInput(state.input)) {
        qCWarning(lcRecording) << "The session takes no input for" << state.deviceUID;
        return fallback;
    }
    const auto& ports = state.input->ports();
    for (const auto& connection : m_fileOutput->connections()) {
        const auto& inputPorts = connection->inputPorts();
        // Microphones and system audio connect to the same output, so the first port must be video
        // and belong to this input. The empty test comes first because first() needs an element.
        if (inputPorts.isEmpty() || inputPorts.first()->mediaType() != MediaType::Video ||
            !ports.contains(inputPorts.first()))
            continue;
        m_fileOutput->setOutputSettings(videoSettings(configuration.output), connection);
        // Read from the device, not from the configuration: if 2560 x 1440 was asked for and the
        // camera stayed at 1280 x 720, the latter is reported.
        m_videoDimensions = state.device->activeFormat().dimensions();
        state.outputConnection = connection;
        state.volume = 0;
        return state;
    }
    qCWarning(lcRecording) << "The camera" << state.deviceUID << "reaches no movie output";
    m_session.removeInput(state.input);
    return fallback;
}

// Leaves the state itself untouched; callers drop it afterwards. The null checks let error states
// through.
void CaptureDeviceSetup::removeDeviceState(const DeviceState& state)
{
    if (state.input)
        m_session.removeInput(state.input);
    if (state.device)
        state.device->unlockForConfiguration();
}

void CaptureDeviceSetup::applyVolumes(const SessionConfiguration& configuration)
{
    if (m_systemAudio)
        setChannelVolumes(m_systemAudio->outputConnection, configuration.systemAudioInputGain);
    const auto& configs = configuration.audioDeviceConfigs;
    for (DeviceState& state : m_audioDevices) {
        const auto config = std::find_if(configs.begin(), configs.end(), [&](const auto& entry) {
            return entry.deviceUID == state.deviceUID;
        });
        // A microphone without an entry keeps its stored volume, which is then set again.
        if (config != configs.end())
            state.volume = config->volume;
        setChannelVolumes(state.outputConnection, state.volume);
    }
}

// Drops the states without removing their inputs from the session, unlike removeDeviceState();
// meant for when the session itself goes away.
void CaptureDeviceSetup::forgetDevices()
{
    m_camera.reset();
    m_audioDevices.clear();
    m_systemAudio.reset();
}

// The order is system audio, microphones, camera. A device that was not found and had no earlier
// state adds nothing.
std::vector<Error> CaptureDeviceSetup::deviceErrors() const
{
    std::vector<Error> errors;
    if (m_systemAudio && m_systemAudio->error)
        errors.push_back(*m_systemAudio->error);
    for (const DeviceState& state : m_audioDevices)
        if (state.error)
            errors.push_back(*state.error);
    if (m_camera && m_camera->error)
        errors.push_back(*m_camera->error);
    return errors;
}
