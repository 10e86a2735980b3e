#pragma once

#include "platform/media/CaptureOutput.h"
#include "platform/media/GstRef.h"
#include "platform/media/PlaybackDevicePin.h"

#include <QString>

namespace platform {

// Plays the audio of its connections to an output device of the sound server, so that the user can
// listen to microphones. Each connection becomes one playback stream, which the sound server mixes.
// The output device is a sink's unique id (its name); none plays to the default output. The volume is
// a gain from 0 to 1 and starts at 0, so nothing is heard until it is set. Device and volume may be
// changed while the session runs; a changed device moves the streams that play. A device the sound
// server does not know stops the monitored inputs with a runtime error of the session when it is set
// before they play, and leaves the streams where they are when it is set while they play: callers
// check the id first. The streams stay on their device when the server moves them elsewhere (a new
// default output), and are silent while the device is gone, so that they never play into whatever the
// server made the default (a loopback device that is being recorded, say).
//
// Threads: main thread only; the session calls the protected members there too.
class AudioPreviewOutput final : public CaptureOutput {
public:
    static std::shared_ptr<AudioPreviewOutput> create();
    ~AudioPreviewOutput() override;

    bool acceptsMediaType(MediaType type) const override { return type == MediaType::Audio; }

    QString outputDeviceUniqueID() const { return m_outputDeviceUniqueID; }
    void setOutputDeviceUniqueID(const QString& uniqueID);

    float volume() const { return m_volume; }
    void setVolume(float volume);

protected:
    Result<QList<ElementRef>> createBranch(const std::shared_ptr<CaptureConnection>& connection) override;
    void willRemoveBranch(const std::shared_ptr<CaptureConnection>& connection) override;

private:
    AudioPreviewOutput();

    struct Branch {
        const CaptureConnection* connection = nullptr;
        ElementRef volume;
        ElementRef sink;
    };
    void applyVolume(const Branch& branch) const;

    PlaybackDevicePin m_pin;
    QString m_outputDeviceUniqueID;
    float m_volume = 0.0f;
    QList<Branch> m_branches;
};

} // namespace platform
