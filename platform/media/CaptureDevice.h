#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureDeviceFormat.h"
#include "platform/media/GstRef.h"

#include <QList>
#include <QString>
#include <gst/gst.h>
#include <mutex>

namespace platform {

enum class MediaType { Video, Audio };

// One camera or audio input, as the CaptureDeviceRegistry lists it. Its identity (unique id, name, media
// type, formats) never changes; the active format and frame duration change only between
// lockForConfiguration() and unlockForConfiguration(). Shared through std::shared_ptr; every member may
// be called from any thread.
class CaptureDevice {
public:
    struct Description {
        QString uniqueID;
        QString localizedName;
        MediaType mediaType = MediaType::Video;
        QList<CaptureDeviceFormat> formats;
        // For audio: the sound server source that the device records.
        QString audioSourceName;
    };

    // Takes its own reference to gstDevice, which creates camera elements (unused for audio).
    CaptureDevice(Description description, GstDevice* gstDevice);
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    QString uniqueID() const { return m_description.uniqueID; }
    QString localizedName() const { return m_description.localizedName; }
    MediaType mediaType() const { return m_description.mediaType; }
    bool hasMediaType(MediaType type) const { return m_description.mediaType == type; }
    QList<CaptureDeviceFormat> formats() const { return m_description.formats; }
    // The sound server source an audio device records from; empty for cameras.
    QString audioSourceName() const { return m_description.audioSourceName; }

    // False once the device has gone away; it cannot be configured then.
    bool isConnected() const;
    void setConnected(bool connected);

    Status lockForConfiguration();
    // Balances one successful lockForConfiguration(); extra calls do nothing.
    void unlockForConfiguration();

    // The first format until another one is set; invalid for a device without formats.
    CaptureDeviceFormat activeFormat() const;
    // Needs the configuration lock and one of formats(); resets the frame duration to the format's shortest.
    Status setActiveFormat(const CaptureDeviceFormat& format);
    MediaTime activeVideoMinFrameDuration() const;
    // Needs the configuration lock and a duration that a range of the active format supports.
    Status setActiveVideoMinFrameDuration(const MediaTime& duration);

    // A new source element: a SoundServerSource on the device's source for audio, the provider's element for
    // cameras. Null when GStreamer cannot make it.
    ElementRef createSourceElement(const char* name) const;
    // Caps for the active format at the active frame duration; null for audio devices.
    CapsRef createActiveFormatCaps() const;

private:
    const Description m_description;
    const DeviceRef m_gstDevice;
    mutable std::mutex m_mutex;
    bool m_connected = true;
    int m_configurationLocks = 0;
    CaptureDeviceFormat m_activeFormat;
    MediaTime m_activeMinFrameDuration;
};

} // namespace platform
