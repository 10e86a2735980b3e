#pragma once

#include <QImage>
#include <QSize>
#include <memory>

namespace platform {

// Pixels for the preview's RGB32 images, reused once every copy of an image is gone. A new picture per
// frame, made on the streaming thread and let go on the main thread, fragments the streaming thread's
// heap so that it keeps growing; the few buffers in flight here do not.
//
// Threads: image() on one thread at a time; the last copy of an image may go on any thread.
class PreviewImagePool final {
public:
    PreviewImagePool();

    // An RGB32 image of this size whose pixels no other image shows; what they hold is undefined.
    QImage image(const QSize& size);

private:
    struct Buffers;
    struct Lent;
    std::shared_ptr<Buffers> m_buffers;
};

} // namespace platform
