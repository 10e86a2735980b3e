#pragma once

#include "foundation/RecursiveLock.h"

#include <functional>
#include <optional>
#include <vector>

// A fixed-capacity queue that drops its oldest element to make room. The handlers are told before an
// element is added or dropped, under the buffer's lock. Safe from any thread.
//
// Threads: the handlers run on the thread that adds the element, inside the buffer's lock, so they
// must not use the buffer.
template <typename T>
class RingBuffer {
public:
    explicit RingBuffer(int capacity)
        : _elements(size_t(capacity > 0 ? capacity : 1))
        , _capacity(capacity > 0 ? capacity : 1)
    {}

    std::function<void(const T&)> willRemoveElementHandler;
    std::function<void(const T&)> willAddElementHandler;

    int capacity() const { return _capacity; }

    int count() const
    {
        return _lock.withLock([&] { return m_count; });
    }

    void append(T element)
    {
        _lock.withLock([&] {
            if (m_count == _capacity)
                removeFirstLocked();
            if (willAddElementHandler)
                willAddElementHandler(element);
            _elements[size_t(_indexToPlaceNextElement)] = std::move(element);
            _indexOfLastElement = _indexToPlaceNextElement;
            _indexToPlaceNextElement = (_indexToPlaceNextElement + 1) % _capacity;
            ++m_count;
        });
    }

    std::optional<T> removeFirst()
    {
        return _lock.withLock([&] { return removeFirstLocked(); });
    }

    // The elements from the oldest to the newest.
    std::vector<T> elements() const
    {
        return _lock.withLock([&] {
            std::vector<T> result;
            result.reserve(size_t(m_count));
            for (int i = 0; i < m_count; ++i)
                result.push_back(*_elements[size_t((_indexOfFirstElement + i) % _capacity)]);
            return result;
        });
    }

private:
    std::optional<T> removeFirstLocked()
    {
        if (m_count == 0)
            return std::nullopt;
        std::optional<T> first = std::move(_elements[size_t(_indexOfFirstElement)]);
        if (willRemoveElementHandler)
            willRemoveElementHandler(*first);
        _elements[size_t(_indexOfFirstElement)].reset();
        _indexOfFirstElement = (_indexOfFirstElement + 1) % _capacity;
        --m_count;
        return first;
    }

    std::vector<std::optional<T>> _elements;
    const int _capacity;
    int _indexToPlaceNextElement = 0;
    int _indexOfFirstElement = 0;
    int _indexOfLastElement = 0;
    int m_count = 0;
    mutable RecursiveLock _lock;
};
