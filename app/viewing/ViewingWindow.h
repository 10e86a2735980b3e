#pragma once

#include "app/ClosableWindow.h"

#include <functional>

class QMenu;
class QUrl;
class QWidget;
struct SessionConfiguration;

// A viewing window as the application's delegate meets it: the delegate opens one per finished
// recording, places it and puts its menu in; the window itself is the engine module's
// (ViewingWindowController).
//
// Threads: main thread only; the close handler runs there.
class ViewingWindow : public ClosableWindow {
public:
    virtual QWidget* window() const = 0;
    // "Save…" and "Delete", for the window's menu bar.
    virtual QMenu* fileMenu() const = 0;
    virtual void configure(const QUrl& movieURL, const SessionConfiguration& configuration) = 0;
    // A save runs: asked to close, the window closes once it has ended.
    virtual bool isSaving() const = 0;
    // Told once the window has closed, soon after (never inside the close), so it may release this.
    virtual void setWindowWillCloseHandler(std::function<void(ViewingWindow&)> handler) = 0;
    // Destroys this once the event under way has been handled.
    virtual void destroyLater() = 0;
};
