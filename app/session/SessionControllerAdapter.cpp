/*
 * Joins the recording engine's session controller to the interface the session window talks to.
 * Commands and readings go down to the controller, while its delegate calls come back up and are
 * passed to the SessionEvents receiver. The adapter owns the controller and is its delegate from
 * construction to destruction, and it asks for the capture controller anew at each use instead of
 * keeping a reference.
 */
#include "app/session/SessionControllerAdapter.h"

#include "app/session/SessionEvents.h"
#include "platform/media/CaptureSession.h"
#include "recording/CaptureController.h"
#include "recording/SessionController.h"

SessionControllerAdapter::SessionControllerAdapter(std::unique_ptr<SessionController> controller)
    : m_controller(std::move(controller))
{
    // m_events is still null here, so reports that arrive before setEvents() are dropped. The
    // controller passed in must not be null.
    m_controller->setDelegate(this);
}

SessionControllerAdapter::~SessionControllerAdapter()
{
    // The destructor's body runs before the members are destroyed, so the controller is still
    // alive here and cannot report to a half-destroyed adapter while it is torn down itself.
    m_controller->setDelegate(nullptr);
}

CapturePreview& SessionControllerAdapter::preview() const
{
    return m_controller->preview();
}

std::optional<SessionConfiguration> SessionControllerAdapter::configuration() const
{
    // This hands out a copy: changing it has no effect on the session until it is passed to
    // setConfiguration().
    return m_controller->configuration();
}

void SessionControllerAdapter::setInputVolumes(const SessionConfiguration& configuration)
{
    m_controller->setInputVolumes(configuration);
}

void SessionControllerAdapter::setConfiguration(const std::optional<SessionConfiguration>& configuration)
{
    m_controller->setConfiguration(configuration);
}

RecordingClock& SessionControllerAdapter::recordingClock()
{
    // The reference is good until the next reset(); ask again after one instead of storing it.
    return m_controller->recordingClock();
}

std::optional<QUrl> SessionControllerAdapter::movieURL() const
{
    return m_controller->movieURL();
}

platform::Status SessionControllerAdapter::startRecording()
{
    return m_controller->startRecording();
}

void SessionControllerAdapter::pauseRecording()
{
    m_controller->pauseRecording();
}

void SessionControllerAdapter::resumeRecording()
{
    m_controller->resumeRecording();
}

void SessionControllerAdapter::stopRecording()
{
    m_controller->stopRecording();
}

void SessionControllerAdapter::cancelRecording()
{
    m_controller->cancelRecording();
}

void SessionControllerAdapter::reset()
{
    m_controller->reset();
}

void SessionControllerAdapter::updateAudioMonitor()
{
    m_controller->updateAudioMonitor();
}

void SessionControllerAdapter::startCapture()
{
    // Capture is started and stopped on the capture controller's own session, apart from the
    // recording commands above.
    m_controller->captureController().session().startRunning();
}

void SessionControllerAdapter::stopCapture()
{
    m_controller->captureController().session().stopRunning();
}

QSize SessionControllerAdapter::videoDimensions() const
{
    const auto dimensions = m_controller->captureController().videoDimensions();
    // The braces reject a narrowing conversion, so dimensions of a type wider than int would stop
    // the build here instead of being cut short.
    return {dimensions.width, dimensions.height};
}

SessionControlling::AudioLevels SessionControllerAdapter::audioLevels() const
{
    // Both levels are read through one reference, so left and right come from the same capture
    // controller.
    const CaptureController& capture = m_controller->captureController();
    return {capture.audioLevelLeft(), capture.audioLevelRight()};
}

QList<platform::Error> SessionControllerAdapter::deviceErrors() const
{
    // The local variable makes begin() and end() belong to one list; two separate calls could give
    // iterators into two different temporaries.
    const auto errors = m_controller->captureController().deviceErrors();
    return {errors.begin(), errors.end()};
}

void SessionControllerAdapter::sessionConfigurationDidChange()
{
    // The receiver is held as a plain pointer and not owned: whoever set it must call
    // setEvents(nullptr) before it goes away.
    if (m_events)
        m_events->sessionConfigurationDidChange();
}

void SessionControllerAdapter::recordingDidStart()
{
    if (m_events)
        m_events->recordingDidStart();
}

void SessionControllerAdapter::recordingDidPauseOrResume(bool paused)
{
    if (m_events)
        m_events->recordingDidPauseOrResume(paused);
}

void SessionControllerAdapter::captureDidFail(const platform::Error& error)
{
    if (m_events)
        m_events->captureDidFail(error);
}

void SessionControllerAdapter::recordingDidFinish(const std::optional<platform::Error>& error)
{
    if (m_events)
        m_events->recordingDidFinish(error);
}
