#pragma once

#include "platform/media/GstRef.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>

namespace platform {

// Keeps playback sinks (pulsesink) on one output device of the sound server. The server moves the
// streams of the old default output to the new one whenever the default changes, and the streams of a
// device that goes away to the default; so after every change of the default output or of the device
// list the sinks are given their device again, which moves their streams back (a stream its client
// has moved once stays where it was put on later default changes). While the device is missing its
// streams play wherever the server put them: the presence handler hears of it, so that the owner can
// silence them. An empty device pins nothing: the streams follow the default output.
//
// Threads: main thread only; the sinks are put back and the presence handler is called there, on the
// audio hardware's signals.
class PlaybackDevicePin {
public:
    using PresenceHandler = std::function<void(bool present)>;

    explicit PlaybackDevicePin(PresenceHandler presenceChanged = {});
    ~PlaybackDevicePin();
    PlaybackDevicePin(const PlaybackDevicePin&) = delete;
    PlaybackDevicePin& operator=(const PlaybackDevicePin&) = delete;

    QString device() const { return m_device; }
    // Gives every sink the device, which moves the streams that play.
    void setDevice(const QString& uniqueID);
    // False while the pinned device is not an output device of the server; true when none is pinned.
    bool isDevicePresent() const { return m_present; }

    // The sink is given the device at once.
    void addSink(const ElementRef& sink);
    void removeSink(const GstElement* sink);

private:
    void apply(GstElement* sink) const;
    void putBack();
    void updatePresence();

    const PresenceHandler m_presenceChanged;
    QString m_device;
    bool m_present = true;
    QList<ElementRef> m_sinks;
    QMetaObject::Connection m_defaultOutputWatch;
    QMetaObject::Connection m_devicesWatch;
};

} // namespace platform
