#pragma once

#include <thread>

namespace platform {

// Reads the system's font list on a worker thread while the first window is built, so that its first
// text layout finds the list ready instead of parsing the font configuration and caches on the main
// thread.
//
// Threads: made and destroyed on the main thread, after the QGuiApplication; the worker calls only
// QFontDatabase, whose functions are thread-safe.
class FontPreloader {
public:
    FontPreloader();
    ~FontPreloader(); // waits for the worker
    FontPreloader(const FontPreloader&) = delete;
    FontPreloader& operator=(const FontPreloader&) = delete;

private:
    std::jthread m_worker;
};

} // namespace platform
