#pragma once

#include <QWidget>
#include <chrono>

namespace platform {

// A view's animated show and hide: the view fades in or out over the fade duration (times the
// animation duration scale) instead of appearing or vanishing at once. A fade out keeps the view
// visible until it has faded, then hides it; a fade in shows it at once and brings its opacity up.
// A change of mind during a fade turns it round from where it is. With a duration of 0 the view is
// shown or hidden at once, as setVisible() would.
//
// The fade uses the view's graphics effect while it runs and removes it afterwards.
//
// Threads: main thread only.
class ViewAnimator {
public:
    static constexpr std::chrono::milliseconds FadeDuration{250};

    static void setHidden(QWidget& view, bool hidden);
    static void setVisible(QWidget& view, bool visible) { setHidden(view, !visible); }
    static bool isFading(const QWidget& view);
};

} // namespace platform
