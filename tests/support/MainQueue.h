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

// Runs the main queue until the condition holds, and says whether it did. The deadline only keeps a
// failing test from hanging; no test should come near it, even under the sanitizers.
//
// Threads: main thread only; the condition is checked there, between main-queue items.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::minutes(2))
{
    return QTest::qWaitFor(condition, int(deadline.count()));
}
