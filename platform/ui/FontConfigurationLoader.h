#pragma once

#include <latch>
#include <thread>

namespace platform {

// Reads the system's font configuration (its rule files and font caches) on a worker thread from the
// start of the process, before the application object exists: the first text a window lays out
// otherwise waits for it on the main thread, and it takes longer than building that window.
//
// Threads: made and destroyed on the main thread; wait() may be called from any thread.
class FontConfigurationLoader {
public:
    FontConfigurationLoader();
    ~FontConfigurationLoader(); // waits for the worker
    FontConfigurationLoader(const FontConfigurationLoader&) = delete;
    FontConfigurationLoader& operator=(const FontConfigurationLoader&) = delete;

    // Returns once the configuration is read (or its reading failed, which is logged).
    void wait() const;

private:
    mutable std::latch m_loaded{1};
    std::jthread m_worker;
};

} // namespace platform
