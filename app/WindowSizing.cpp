/*
 * Derives a window's sizes from a video's size by plain arithmetic, then applies them with the
 * chrome's height added.
 */
#include "app/WindowSizing.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double ContentScale = 0.75;

// Halves away from zero.
int rounded(double value)
{
    return int(std::lround(value));
}

} // namespace

std::optional<WindowSizing> WindowSizing::forVideo(const QSize& video, int minimumContentWidth)
{
    if (video.width() < 1 || video.height() < 1)
        return std::nullopt;
    const double w = video.width();
    const double h = video.height();
    const double minimumWidth = minimumContentWidth;
    const int minimumHeight = rounded(h / w * minimumWidth);
    // With a minimum width of 480, a 1920x1080 video gives 1440x810 and a minimum of 480x270; a
    // 320x240 video gives 480x360 for both.
    return WindowSizing{QSize(rounded(std::max(ContentScale * w, minimumWidth)),
                              rounded(std::max(ContentScale * h, double(minimumHeight)))),
                        QSize(minimumContentWidth, minimumHeight), video};
}

void WindowSizing::applyTo(QWidget& window, int chromeHeight) const
{
    const QSize chrome(0, chromeHeight);
    // Set before resizing, since QWidget holds a resize to the current minimum.
    window.setMinimumSize(contentMinSize + chrome);
    window.resize(contentSize + chrome);
}
