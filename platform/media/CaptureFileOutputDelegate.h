#pragma once

namespace platform {

class CaptureConnection;
class MovieFileOutput;
class SampleBuffer;

// Sees every buffer of every connection of a movie-file output, whether it records or not. It may
// start, pause, resume and stop the output from inside the call, which then takes effect at this
// sample.
//
// Threads: called on the connection's streaming thread (the capture callback queue), so it must not
// block.
class CaptureFileOutputDelegate {
public:
    virtual ~CaptureFileOutputDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(MovieFileOutput& output, const SampleBuffer& sampleBuffer,
                                                    CaptureConnection& connection) = 0;
};

} // namespace platform
