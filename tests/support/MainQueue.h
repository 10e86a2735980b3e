#pragma once

#include "platform/core/DispatchQueue.h"

#include <QCoreApplication>

// Runs the main queue until every item queued before this call has run.
inline void drainMainQueue()
{
    bool drained = false;
    platform::DispatchQueue::main().async([&] { drained = true; });
    while (!drained)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
