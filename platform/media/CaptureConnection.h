#pragma once

#include "platform/media/CaptureAudioChannel.h"
#include "platform/media/CaptureInputPort.h"

#include <QList>
#include <atomic>
#include <memory>

namespace platform {

class CaptureOutput;

// A connection from input ports to an output. Audio connections have one channel per channel of their
// input, each with a volume and levels; video connections have none.
//
// Threads: created and configured on the main thread; isEnabled() and the channels are read from any.
class CaptureConnection {
public:
    CaptureConnection(QList<std::shared_ptr<CaptureInputPort>> inputPorts,
                      std::shared_ptr<CaptureOutput> output);

    const QList<std::shared_ptr<CaptureInputPort>>& inputPorts() const { return m_inputPorts; }
    std::shared_ptr<CaptureOutput> output() const { return m_output.lock(); }
    MediaType mediaType() const;

    // A disabled connection delivers nothing to its output.
    bool isEnabled() const { return m_enabled.load(); }
    void setEnabled(bool enabled) { m_enabled.store(enabled); }

    const QList<std::shared_ptr<CaptureAudioChannel>>& audioChannels() const { return m_audioChannels; }

private:
    const QList<std::shared_ptr<CaptureInputPort>> m_inputPorts;
    const std::weak_ptr<CaptureOutput> m_output;
    std::atomic<bool> m_enabled{true};
    QList<std::shared_ptr<CaptureAudioChannel>> m_audioChannels;
};

} // namespace platform
