/*
 * Wraps a capture device, or a caller's source factory, as a session input with a single port.
 * Both creation functions end in the private constructor, which sets either the device or the
 * factory. Elements and caps are made anew on request, so camera caps reflect the device's active
 * format at the time of the call.
 */
#include "platform/media/CaptureDeviceInput.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/media/MediaErrors.h"
#include "platform/media/MediaFramework.h"

namespace platform {

namespace {
constexpr int AudioSampleRate = 48000;
}

Result<std::shared_ptr<CaptureDeviceInput>> CaptureDeviceInput::create(std::shared_ptr<CaptureDevice> device)
{
    if (!device)
        return MediaErrors::deviceNotAvailable(QString());
    if (!device->isConnected())
        return MediaErrors::deviceNotAvailable(device->localizedName());
    const MediaType type = device->mediaType();
    const QString uniqueID = device->uniqueID();
    // The constructor is private, which rules out std::make_shared. The 2 is the channel count,
    // which matters for audio devices alone.
    return std::shared_ptr<CaptureDeviceInput>(
        new CaptureDeviceInput(uniqueID, type, device, {}, 2, nullptr));
}

std::shared_ptr<CaptureDeviceInput>
CaptureDeviceInput::createWithSource(const QString& uniqueID, MediaType mediaType, SourceFactory factory,
                                     int audioChannels, GstCaps* videoCaps)
{
    return std::shared_ptr<CaptureDeviceInput>(
        new CaptureDeviceInput(uniqueID, mediaType, nullptr, std::move(factory), audioChannels, videoCaps));
}

CaptureDeviceInput::CaptureDeviceInput(QString uniqueID, MediaType mediaType,
                                       std::shared_ptr<CaptureDevice> device, SourceFactory factory,
                                       int audioChannels, GstCaps* videoCaps)
    : m_uniqueID(std::move(uniqueID))
    , m_mediaType(mediaType)
    , m_device(std::move(device))
    , m_factory(std::move(factory))
    , m_audioChannels(std::max(1, audioChannels))
    , m_videoCaps(CapsRef::retain(videoCaps))
{
    MediaFramework::initialize();
    // No shared pointer to this input exists yet during construction, so the port is handed a bare
    // one.
    m_ports.append(std::make_shared<CaptureInputPort>(this, mediaType));
}

Result<ElementRef> CaptureDeviceInput::createSourceElement() const
{
    ElementRef source;
    // The device comes first; the factory is asked when there is no device. An empty result from
    // either becomes the error below.
    if (m_device)
        source = m_device->createSourceElement(nullptr);
    else if (m_factory)
        source = m_factory();
    if (!source)
        return MediaErrors::deviceNotAvailable(m_device ? m_device->localizedName() : m_uniqueID);
    return source;
}

CapsRef CaptureDeviceInput::createCaps() const
{
    // Audio has a fixed layout whatever the device: 16-bit interleaved samples at 48000 Hz with at
    // least one channel.
    if (m_mediaType == MediaType::Audio)
        return CapsRef::adopt(gst_caps_new_simple(
            "audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved", "rate",
            G_TYPE_INT, AudioSampleRate, "channels", G_TYPE_INT, m_audioChannels, nullptr));
    if (m_device)
        if (CapsRef caps = m_device->createActiveFormatCaps())
            return caps;
    // Reached without a device, or with a camera that has no valid format. The caller's caps apply
    // if given, otherwise raw video of any size and rate.
    return m_videoCaps ? m_videoCaps : CapsRef::adopt(gst_caps_new_empty_simple("video/x-raw"));
}

} // namespace platform
