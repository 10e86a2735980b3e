#pragma once

namespace platform {

// Caps the threads of the video decoders in Qt Multimedia's player pipelines. A libav decoder left to
// itself starts a thread per core, each holding pictures of its own: a paused 1080p movie held about
// 270 MB on a 15-core machine, against 120 MB with four threads, which still decode 1080p at eight
// times its rate. Every other pipeline (a save's decoding among them) keeps all the cores.
//
// Threads: install() from any thread; the cap is set on whichever streaming thread adds a decoder.
class PlayerDecoderThreadLimit {
public:
    static constexpr int maximumThreads = 4;

    // Once per process, before the first player reads its movie; later calls do nothing.
    static void install();
};

} // namespace platform
