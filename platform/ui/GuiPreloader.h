#pragma once

#include <thread>

namespace platform {

class FontConfigurationLoader;

// Loads on worker threads, while the first window is built, what its first layout and images would
// otherwise load on the main thread: the system's font list, once `fonts` has read the font
// configuration, and the image format plugins, which Qt loads all at once on the first image it reads.
//
// Threads: made and destroyed on the main thread, after the QGuiApplication and before it ends; the
// workers call only QFontDatabase and QImageReader, which are thread-safe.
class GuiPreloader {
public:
    explicit GuiPreloader(const FontConfigurationLoader& fonts);
    ~GuiPreloader(); // waits for the workers
    GuiPreloader(const GuiPreloader&) = delete;
    GuiPreloader& operator=(const GuiPreloader&) = delete;

private:
    std::jthread m_fonts;
    std::jthread m_imageFormats;
};

} // namespace platform
