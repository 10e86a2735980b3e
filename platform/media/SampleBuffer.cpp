/*
 * Reads timing and sample counts from a borrowed GStreamer buffer and its caps anew on each call,
 * caching nothing.
 */
#include "platform/media/SampleBuffer.h"

#include <gst/audio/audio.h>

namespace platform {

SampleBuffer::SampleBuffer(GstBuffer* buffer, GstCaps* caps, HostTime hostTime, MediaType mediaType)
    : m_buffer(buffer)
    , m_caps(caps)
    , m_hostTime(hostTime)
    , m_mediaType(mediaType)
{}

MediaTime SampleBuffer::presentationTime() const
{
    return m_hostTime.mediaTime();
}

MediaTime SampleBuffer::hostTime() const
{
    // The master clock is the host clock: the conversion is the identity at the host timescale.
    return presentationTime();
}

MediaTime SampleBuffer::duration() const
{
    if (!GST_BUFFER_DURATION_IS_VALID(m_buffer))
        return MediaTime::invalid();
    return MediaTime(qint64(GST_BUFFER_DURATION(m_buffer)), HostTime::Timescale);
}

qint64 SampleBuffer::sampleCount() const
{
    // Audio without caps also counts as 1, while caps that cannot be parsed give 0.
    if (m_mediaType == MediaType::Video || !m_caps)
        return 1;
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, m_caps) || GST_AUDIO_INFO_BPF(&info) == 0)
        return 0;
    // At 4 bytes per frame, 4096 bytes give 1024 frames; a trailing partial frame is not counted.
    return qint64(gst_buffer_get_size(m_buffer) / guint(GST_AUDIO_INFO_BPF(&info)));
}

} // namespace platform
