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
// has moved once stays where it was put on later default changes). When the device goes away, its
// streams play wherever the server put them: the loss handler hears of it, so that the owner can
// silence them until the device is back. A device that was never there is not a loss (its streams stay
// where they were). An empty device pins nothing: the streams follow the default output.
//
// Threads: main thread only; the sinks are put back and the loss handler is called there, on the audio
// hardware's signals.
class PlaybackDevicePin {
public:
    using LossHandler = std::function<void(bool lost)>;

    explicit PlaybackDevicePin(LossHandler lossChanged = {});
    ~PlaybackDevicePin();
    PlaybackDevicePin(const PlaybackDevicePin&) = delete;
    PlaybackDevicePin& operator=(const PlaybackDevicePin&) = delete;

    QString device() const { return m_device; }
    // Gives every sink the device, which moves the streams that play.
    void setDevice(const QString& uniqueID);
    // True while the device, once seen, is not an output device of the server.
    bool hasLostDevice() const { return m_lost; }

    // The sink is given the device at once.
    void addSink(const ElementRef& sink);
    void removeSink(const GstElement* sink);

private:
    void watchTheServer();
    void apply(GstElement* sink) const;
    void putBack();
    bool deviceIsPresent() const;
    void updateLoss();

    const LossHandler m_lossChanged;
    QString m_device;
    bool m_seen = false;
    bool m_lost = false;
    QList<ElementRef> m_sinks;
    QMetaObject::Connection m_defaultOutputWatch;
    QMetaObject::Connection m_devicesWatch;
};

} // namespace platform
