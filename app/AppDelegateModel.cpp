/*
 * Holds the state of one quit request from the question to the exit. The answer comes at once or
 * through replyToApplicationShouldTerminate(). Windows that must finish first gather in
 * m_keptWindows, and closeKeptWindows() works through them until the list is empty and terminate()
 * runs.
 */
#include "app/AppDelegateModel.h"

#include "app/ClosableWindow.h"
#include "app/SessionLogging.h"

#include <algorithm>

AppDelegateModel::AppDelegateModel(Hooks hooks)
    : m_hooks(std::move(hooks))
{}

void AppDelegateModel::requestTermination()
{
    if (m_pending || m_terminated) {
        qCInfo(lcSession) << "A quit request while one is under way is ignored";
        return;
    }
    if (applicationShouldTerminate() == TerminateReply::terminateNow)
        terminate();
}

AppDelegateModel::TerminateReply AppDelegateModel::applicationShouldTerminate()
{
    // Set before the question is asked: while it is false, a late answer is dropped and a newly
    // opened viewing window is not kept.
    m_pending = true;
    m_keptWindows.clear();
    const bool now = m_hooks.confirmCloseWhileRecording(
        [this](bool answer) { replyToApplicationShouldTerminate(answer); });
    if (!now)
        return TerminateReply::terminateLater;
    keepSavingWindows();
    if (m_keptWindows.empty()) {
        m_pending = false;
        return TerminateReply::terminateNow;
    }
    qCInfo(lcSession) << "The quit waits for the saves under way";
    closeKeptWindows();
    return TerminateReply::terminateLater;
}

void AppDelegateModel::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!m_pending)
        return;
    if (!shouldTerminate) {
        qCInfo(lcSession) << "The quit was cancelled";
        m_pending = false;
        m_keptWindows.clear();
        return;
    }
    keepSavingWindows();
    closeKeptWindows();
}

void AppDelegateModel::keepSavingWindows()
{
    if (!m_hooks.savingWindows)
        return;
    // viewingWindowOpened() may have added a window already; the search keeps it listed once.
    for (ClosableWindow* window : m_hooks.savingWindows())
        if (std::find(m_keptWindows.begin(), m_keptWindows.end(), window) == m_keptWindows.end())
            m_keptWindows.push_back(window);
}

void AppDelegateModel::viewingWindowOpened(ClosableWindow* window)
{
    if (m_pending)
        m_keptWindows.push_back(window);
}

void AppDelegateModel::viewingWindowClosed(ClosableWindow* window)
{
    std::erase(m_keptWindows, window);
}

// Asks one window at a time. With two kept, closing the first removes it and calls this again for
// the second; the call after that finds the list empty and terminates. A window that stays open
// cancels the whole quit.
void AppDelegateModel::closeKeptWindows()
{
    if (m_closingKeptWindows)
        return;
    if (m_keptWindows.empty()) {
        m_pending = false;
        terminate();
        return;
    }
    m_closingKeptWindows = true;
    ClosableWindow* window = m_keptWindows.front();
    window->requestClose([this, window](bool closed) {
        // Cleared first, or the call below would return at the guard.
        m_closingKeptWindows = false;
        if (!closed) {
            qCInfo(lcSession) << "A kept recording was neither saved nor deleted; the quit is cancelled";
            m_pending = false;
            m_keptWindows.clear();
            return;
        }
        viewingWindowClosed(window);
        closeKeptWindows();
    });
}

void AppDelegateModel::terminate()
{
    applicationWillTerminate();
    if (m_hooks.exit)
        m_hooks.exit();
}

// The flag is set before the hook runs, so a call from inside the hook returns at once.
void AppDelegateModel::applicationWillTerminate()
{
    if (std::exchange(m_terminated, true))
        return;
    qCInfo(lcSession) << "The application terminates";
    if (m_hooks.willTerminate)
        m_hooks.willTerminate();
}
