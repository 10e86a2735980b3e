#pragma once

#include <QSize>
#include <optional>

class QWidget;

// A window's sizes for the video it shows: the video's proportions, three quarters of its size but no
// narrower than a minimum width, and a minimum size that keeps that width at the video's proportions.
// The session window follows its camera with it, a viewing window its movie.
//
// Threads: main thread only.
struct WindowSizing {
    QSize contentSize;
    QSize contentMinSize;
    QSize contentAspectRatio;
    bool operator==(const WindowSizing&) const = default;

    // None while the video's size is not known.
    static std::optional<WindowSizing> forVideo(const QSize& video, int minimumContentWidth);

    // Gives the window these sizes with `chromeHeight` (its toolbar, its menu bar) above the content.
    void applyTo(QWidget& window, int chromeHeight) const;
};
