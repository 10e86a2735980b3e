#pragma once

#include "platform/core/DispatchQueue.h"

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <chrono>
#include <functional>

// Runs the main queue until every item queued before this call has run.
inline void drainMainQueue()
{
    bool drained = false;
    platform::DispatchQueue::main().async([&] { drained = true; });
    while (!drained)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A deadline of the test support in this build: longer by the build's slowdown (QMO_TEST_SLOWDOWN, more
// than one under ThreadSanitizer), as a deadline is only there to turn a hang into a failure.
inline std::chrono::milliseconds testDeadline(std::chrono::milliseconds deadline)
{
    return deadline * QMO_TEST_SLOWDOWN;
}

// Runs the main queue until the condition holds, and says whether it did. The deadline (scaled by
// testDeadline) only keeps a failing test from hanging; no test should come near it.
//
// Threads: main thread only; the condition is checked there, between main-queue items.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::minutes(2))
{
    return QTest::qWaitFor(condition, int(testDeadline(deadline).count()));
}
