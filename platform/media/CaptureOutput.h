#pragma once

#include "platform/core/Result.h"
#include "platform/media/CaptureConnection.h"
#include "platform/media/GstRef.h"

#include <QList>
#include <gst/gst.h>
#include <memory>
#include <mutex>

namespace platform {

class CaptureSession;

// What a capture session delivers streams to. Each output says which media it takes and, for each of
// its connections, which elements carry the stream to it; the session links them after the input.
//
// Threads: the session calls the protected members on the main thread; connections() may be read from
// any thread.
class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    virtual bool acceptsMediaType(MediaType type) const = 0;

    QList<std::shared_ptr<CaptureConnection>> connections() const;
    // The first connection of that media type, or null.
    std::shared_ptr<CaptureConnection> connection(MediaType type) const;

protected:
    CaptureOutput() = default;
    friend class CaptureSession;

    // The chain of elements, first to last, that takes one connection's stream.
    virtual Result<QList<ElementRef>> createBranch(const std::shared_ptr<CaptureConnection>& connection) = 0;
    // The connection's branch is about to be unlinked and removed from the pipeline.
    virtual void willRemoveBranch(const std::shared_ptr<CaptureConnection>&) {}
    virtual void attachToPipeline(GstElement*) {}
    virtual void detachFromPipeline() {}
    // A message of the session's bus, on the thread that posted it; true when it was this output's.
    virtual bool handleBusMessage(GstMessage*) { return false; }
    // An input of one of this output's connections has failed or gone away (main thread).
    virtual void inputDidFail(const Error&) {}

    void addConnection(const std::shared_ptr<CaptureConnection>& connection);
    void removeConnection(const std::shared_ptr<CaptureConnection>& connection);

private:
    mutable std::mutex m_connectionsMutex;
    QList<std::shared_ptr<CaptureConnection>> m_connections;
};

} // namespace platform
