/*
 * Cancelling sets the flag at once and aborts the reply later on the main queue, which keeps the
 * task alive.
 */
#include "platform/net/HttpTask.h"

#include "platform/core/DispatchQueue.h"

#include <QNetworkReply>

namespace platform {

void HttpTask::cancel()
{
    m_cancelled = true;
    DispatchQueue::main().async([task = shared_from_this()] {
        if (task->m_reply)
            task->m_reply->abort();
    });
}

void HttpTask::attach(QNetworkReply* reply)
{
    m_reply = reply;
}

} // namespace platform
