#include "platform/media/PreviewImagePool.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

// One image on screen, one being converted or waiting for the main thread, one a viewer still holds.
constexpr size_t KeptBuffers = 3;

} // namespace

struct PreviewImagePool::Buffers {
    std::mutex mutex;
    QSize size;
    std::vector<std::unique_ptr<uchar[]>> free;

    std::unique_ptr<uchar[]> take(const QSize& wanted)
    {
        const std::lock_guard lock(mutex);
        if (wanted != size) {
            size = wanted;
            free.clear();
        }
        if (free.empty())
            return nullptr;
        std::unique_ptr<uchar[]> buffer = std::move(free.back());
        free.pop_back();
        return buffer;
    }

    void giveBack(std::unique_ptr<uchar[]> buffer, const QSize& bufferSize)
    {
        const std::lock_guard lock(mutex);
        if (bufferSize == size && free.size() < KeptBuffers)
            free.push_back(std::move(buffer));
    }
};

struct PreviewImagePool::Lent {
    std::shared_ptr<Buffers> buffers;
    std::unique_ptr<uchar[]> pixels;
    QSize size;
};

PreviewImagePool::PreviewImagePool()
    : m_buffers(std::make_shared<Buffers>())
{}

QImage PreviewImagePool::image(const QSize& size)
{
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    std::unique_ptr<uchar[]> pixels = m_buffers->take(size);
    if (!pixels)
        pixels = std::make_unique_for_overwrite<uchar[]>(size_t(bytesPerLine) * size_t(size.height()));
    uchar* const data = pixels.get();
    auto* lent = new Lent{m_buffers, std::move(pixels), size};
    // The last copy of the image hands its pixels back, on whichever thread lets it go.
    const auto handBack = [](void* info) {
        std::unique_ptr<Lent> returned(static_cast<Lent*>(info));
        returned->buffers->giveBack(std::move(returned->pixels), returned->size);
    };
    return QImage(data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, handBack, lent);
}

} // namespace platform
