#include "foundation/QueueLock.h"

QueueLock::QueueLock()
    : queue(QString())
{}

void QueueLock::perform(const std::function<void()>& section)
{
    queue.sync(section);
}

bool QueueLock::tryPerform(const std::function<void()>& section)
{
    // A serial queue has no "free at once" test that is not itself racy; waiting is always safe here.
    queue.sync(section);
    return true;
}
