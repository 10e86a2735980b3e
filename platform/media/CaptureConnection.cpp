/*
 * Links input ports to an output and, for audio, builds one channel object per channel of the
 * first port's input at construction; the output is held weakly.
 */
#include "platform/media/CaptureConnection.h"

#include "platform/media/CaptureDeviceInput.h"

namespace platform {

CaptureConnection::CaptureConnection(QList<std::shared_ptr<CaptureInputPort>> inputPorts,
                                     std::shared_ptr<CaptureOutput> output)
    : m_inputPorts(std::move(inputPorts))
    , m_output(output)
{
    if (mediaType() != MediaType::Audio || m_inputPorts.isEmpty())
        return;
    const int channels = m_inputPorts.first()->input()->audioChannelCount();
    for (int index = 0; index < channels; ++index)
        m_audioChannels.append(std::make_shared<CaptureAudioChannel>(index));
}

MediaType CaptureConnection::mediaType() const
{
    // Without ports the type reads as video, so an empty connection gets no audio channels.
    return m_inputPorts.isEmpty() ? MediaType::Video : m_inputPorts.first()->mediaType();
}

} // namespace platform
