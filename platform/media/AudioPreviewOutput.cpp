#include "platform/media/AudioPreviewOutput.h"

#include "platform/media/MediaErrors.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Enough to ride out a hiccup of the sound server; older audio is dropped rather than heard late.
constexpr guint64 MaximumDelay = 200 * GST_MSECOND;

using WeakConnection = std::weak_ptr<const CaptureConnection>;

// Owned by the probe and freed with it, so a branch that outlives its connection never reads freed memory.
GstPadProbeReturn dropWhileDisabled(GstPad*, GstPadProbeInfo*, gpointer weak)
{
    const auto connection = static_cast<const WeakConnection*>(weak)->lock();
    return connection && connection->isEnabled() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

} // namespace

std::shared_ptr<AudioPreviewOutput> AudioPreviewOutput::create()
{
    return std::shared_ptr<AudioPreviewOutput>(new AudioPreviewOutput());
}

AudioPreviewOutput::AudioPreviewOutput()
    : m_pin([this](bool) {
        for (const Branch& branch : std::as_const(m_branches))
            applyVolume(branch);
    })
{}

AudioPreviewOutput::~AudioPreviewOutput() = default;

void AudioPreviewOutput::setOutputDeviceUniqueID(const QString& uniqueID)
{
    if (uniqueID == m_outputDeviceUniqueID)
        return;
    m_outputDeviceUniqueID = uniqueID;
    m_pin.setDevice(uniqueID);
}

void AudioPreviewOutput::setVolume(float volume)
{
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    for (const Branch& branch : m_branches)
        applyVolume(branch);
}

void AudioPreviewOutput::applyVolume(const Branch& branch) const
{
    const float volume = m_pin.hasLostDevice() ? 0.0f : m_volume;
    g_object_set(branch.volume.get(), "volume", double(volume), nullptr);
}

Result<QList<ElementRef>>
AudioPreviewOutput::createBranch(const std::shared_ptr<CaptureConnection>& connection)
{
    const ElementRef queue = makeElement("queue");
    const ElementRef convert = makeElement("audioconvert");
    const ElementRef volume = makeElement("volume");
    const ElementRef sink = makeElement("pulsesink");
    if (!queue || !convert || !volume || !sink)
        return MediaErrors::encoderNotAvailable(QStringLiteral("audio playback"));
    // Playback must never hold up the session's other outputs: a stalled server loses monitor audio only.
    g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", MaximumDelay,
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(queue.get()), "leaky", "downstream");
    const PadRef queueSource = PadRef::adopt(gst_element_get_static_pad(queue.get(), "src"));
    gst_pad_add_probe(queueSource.get(), GST_PAD_PROBE_TYPE_BUFFER, dropWhileDisabled,
                      new WeakConnection(connection),
                      [](gpointer weak) { delete static_cast<WeakConnection*>(weak); });
    // Heard as it arrives: waiting for the clock would only add delay, and the branch joins a running,
    // live session, so it must not wait for a preroll either.
    g_object_set(sink.get(), "sync", FALSE, "async", FALSE, nullptr);
    Branch branch{connection.get(), volume, sink};
    m_pin.addSink(sink);
    applyVolume(branch);
    m_branches.append(branch);
    return QList<ElementRef>{queue, convert, volume, sink};
}

void AudioPreviewOutput::willRemoveBranch(const std::shared_ptr<CaptureConnection>& connection)
{
    m_branches.removeIf([&](const Branch& branch) {
        if (branch.connection != connection.get())
            return false;
        m_pin.removeSink(branch.sink.get());
        return true;
    });
}

} // namespace platform
