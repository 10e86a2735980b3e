/*
 * Stands in for a recording session that is built when something first needs it. Each forwarding
 * method goes through session(), which makes the real session on the first call, with the preview
 * kept here, and reuses it afterwards. Plain readings such as recordingState() or audioLevels()
 * therefore trigger the making too, while preview() and isMade() leave it undone.
 */
#include "app/session/DeferredSession.h"

DeferredSession::DeferredSession(MakeSession make)
    : m_make(std::move(make))
{}

// Members are destroyed in reverse order of declaration, so the session goes before the preview it
// writes to; swapping the two fields would break that.
DeferredSession::~DeferredSession() = default;

SessionControlling& DeferredSession::session() const
{
    // The maker runs while m_session is still null, so it must not call a forwarding method of
    // this object: that would enter session() again and make a second session. It has to return a
    // session, as the result is dereferenced unchecked.
    if (!m_session)
        m_session = m_make(m_preview);
    return *m_session;
}

void DeferredSession::setDelegate(SessionControllerDelegate* delegate)
{
    // Setting the delegate counts as a use, so a caller that wants to put off the making has to
    // put this off as well.
    session().setDelegate(delegate);
}

const std::optional<SessionConfiguration>& DeferredSession::configuration() const
{
    return session().configuration();
}

void DeferredSession::setConfiguration(std::optional<SessionConfiguration> configuration)
{
    session().setConfiguration(std::move(configuration));
}

void DeferredSession::setInputVolumes(const SessionConfiguration& configuration)
{
    session().setInputVolumes(configuration);
}

SessionConfiguration DeferredSession::defaultConfiguration() const
{
    return session().defaultConfiguration();
}

SessionControlling::RecordingState DeferredSession::recordingState() const
{
    return session().recordingState();
}

const std::optional<QUrl>& DeferredSession::movieURL() const
{
    return session().movieURL();
}

platform::Status DeferredSession::startRecording()
{
    return session().startRecording();
}

void DeferredSession::pauseRecording()
{
    session().pauseRecording();
}

void DeferredSession::resumeRecording()
{
    session().resumeRecording();
}

void DeferredSession::stopRecording()
{
    session().stopRecording();
}

void DeferredSession::cancelRecording()
{
    session().cancelRecording();
}

void DeferredSession::reset()
{
    session().reset();
}

void DeferredSession::updateAudioMonitor()
{
    session().updateAudioMonitor();
}

void DeferredSession::startCapture()
{
    session().startCapture();
}

void DeferredSession::stopCapture()
{
    session().stopCapture();
}

QSize DeferredSession::videoDimensions() const
{
    return session().videoDimensions();
}

SessionControlling::AudioLevels DeferredSession::audioLevels() const
{
    return session().audioLevels();
}

QList<SessionControlling::Device> DeferredSession::cameras() const
{
    return session().cameras();
}

QList<SessionControlling::Device> DeferredSession::microphones() const
{
    return session().microphones();
}

QList<platform::Error> DeferredSession::deviceErrors() const
{
    return session().deviceErrors();
}
