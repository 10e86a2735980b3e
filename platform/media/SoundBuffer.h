#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <vector>

namespace platform {

// Sound as interleaved 32-bit float samples at one rate and channel count: decoded from a file once,
// then mixed into a longer buffer at chosen offsets.
class SoundBuffer {
public:
    static constexpr int defaultSampleRate = 48000;
    static constexpr int defaultChannels = 2;

    SoundBuffer() = default;
    // Silence of that length.
    SoundBuffer(double seconds, int sampleRate = defaultSampleRate, int channels = defaultChannels);

    // The whole file, converted to the rate and channels given. Blocks until decoded: meant for short
    // sounds of the application's own resources.
    static Result<SoundBuffer> decode(const QString& path, int sampleRate = defaultSampleRate,
                                      int channels = defaultChannels);

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    qint64 frameCount() const { return qint64(m_samples.size()) / m_channels; }
    double duration() const { return double(frameCount()) / m_sampleRate; }
    const std::vector<float>& samples() const { return m_samples; }
    float sample(qint64 frame, int channel) const { return m_samples[size_t(frame * m_channels + channel)]; }

    // Adds at most `length` seconds from the start of `source` (same rate and channels) at `at` seconds
    // into this buffer, clipping the sum to [-1, 1]; what falls beyond the end is left out. The frame
    // where it lands is returned, or -1 when nothing was mixed (a source of another format included).
    qint64 mix(const SoundBuffer& source, double at, double length);

private:
    int m_sampleRate = defaultSampleRate;
    int m_channels = defaultChannels;
    std::vector<float> m_samples;
};

} // namespace platform
