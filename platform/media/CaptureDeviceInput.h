#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureInputPort.h"

#include <QList>
#include <functional>
#include <memory>

namespace platform {

// A capture device as an input of a capture session: one port of the device's media type. It makes
// the device's source element when the session needs it; the camera records in the active format and
// frame duration the device has when the input is added to a session.
//
// Threads: main thread; ports and the media type may be read from any thread.
class CaptureDeviceInput {
public:
    // Makes a new source element.
    using SourceFactory = std::function<ElementRef()>;

    static Result<std::shared_ptr<CaptureDeviceInput>> create(std::shared_ptr<CaptureDevice> device);
    // An input on any source element (test sources, files); audio is taken with audioChannels channels,
    // video with videoCaps (borrowed) when given.
    static std::shared_ptr<CaptureDeviceInput> createWithSource(const QString& uniqueID, MediaType mediaType,
                                                                SourceFactory factory, int audioChannels = 2,
                                                                GstCaps* videoCaps = nullptr);

    std::shared_ptr<CaptureDevice> device() const { return m_device; }
    QString uniqueID() const { return m_uniqueID; }
    MediaType mediaType() const { return m_mediaType; }
    const QList<std::shared_ptr<CaptureInputPort>>& ports() const { return m_ports; }
    int audioChannelCount() const { return m_mediaType == MediaType::Audio ? m_audioChannels : 0; }

    // A new source element; null with the reason when it cannot be made.
    Result<ElementRef> createSourceElement() const;
    // The caps the source branch fixes: the camera's active format, or the audio layout.
    CapsRef createCaps() const;

private:
    CaptureDeviceInput(QString uniqueID, MediaType mediaType, std::shared_ptr<CaptureDevice> device,
                       SourceFactory factory, int audioChannels, GstCaps* videoCaps);

    const QString m_uniqueID;
    const MediaType m_mediaType;
    const std::shared_ptr<CaptureDevice> m_device;
    const SourceFactory m_factory;
    const int m_audioChannels;
    const CapsRef m_videoCaps;
    QList<std::shared_ptr<CaptureInputPort>> m_ports;
};

} // namespace platform
