#pragma once

namespace platform {

class CaptureConnection;
class MovieFileOutput;
class SampleBuffer;

// Sees every buffer of every connection of a movie-file output, whether it records or not.
// Called on the connection's streaming thread (the capture callback queue); it may start, pause,
// resume and stop the output from inside the call, which then takes effect at this sample.
class CaptureFileOutputDelegate {
public:
    virtual ~CaptureFileOutputDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sampleBuffer,
                                                    CaptureConnection& connection) = 0;
};

} // namespace platform
