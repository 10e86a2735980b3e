#pragma once

#include <functional>
#include <vector>

class ClosableWindow;

// The application's quit road, without any widget: a quit request (menu, last window closed, SIGTERM
// or SIGINT) asks the session window's keep-recording question; the answer may come later. A recording
// kept with Save at quit opens a viewing window while the quit waits; the application quits only once
// that window has been saved or deleted through its own close question, so the recording is not lost.
// A save under way is let finish first, for the same reason.
// The will-terminate work runs exactly once, whichever way the process ends.
//
// Threads: main thread only.
class AppDelegateModel {
public:
    enum class TerminateReply { terminateCancel = 0, terminateNow = 1, terminateLater = 2 };

    struct Hooks {
        // The session window's question; yes at once, or no and the answer later.
        std::function<bool(std::function<void(bool)>)> confirmCloseWhileRecording;
        // The viewing windows whose save runs: the quit waits for them.
        std::function<std::vector<ClosableWindow*>()> savingWindows;
        std::function<void()> willTerminate;
        // Ends the main loop.
        std::function<void()> exit;
    };

    explicit AppDelegateModel(Hooks hooks);

    // The whole road: ask, then end now or once the answers are in. A request while one waits is ignored.
    void requestTermination();
    TerminateReply applicationShouldTerminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminationPending() const { return m_pending; }

    // Viewing windows opened while a quit waits hold the recordings kept by Save.
    void viewingWindowOpened(ClosableWindow* window);
    void viewingWindowClosed(ClosableWindow* window);

    // Ends without asking (the update framework has asked already).
    void terminateNow() { terminate(); }
    // Runs the will-terminate work unless it has run.
    void applicationWillTerminate();
    bool hasTerminated() const { return m_terminated; }

private:
    void keepSavingWindows();
    void closeKeptWindows();
    void terminate();

    Hooks m_hooks;
    bool m_pending = false;
    bool m_closingKeptWindows = false;
    bool m_terminated = false;
    std::vector<ClosableWindow*> m_keptWindows;
};
