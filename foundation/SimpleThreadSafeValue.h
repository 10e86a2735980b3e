#pragma once

#include "foundation/UnfairLock.h"

#include <utility>

// A value whose every reading and change happens under its own lock. Safe from any thread.
template <typename T>
class SimpleThreadSafeValue {
public:
    explicit SimpleThreadSafeValue(T value = T())
        : _value(std::move(value))
    {}

    T value() const
    {
        return lock.withLock([&] { return _value; });
    }

    void setValue(T value)
    {
        lock.withLock([&] { _value = std::move(value); });
    }

    // Changes the value in place, under the lock, and returns what the change returns.
    template <typename F>
    auto modify(F&& change)
    {
        return lock.withLock([&] { return std::forward<F>(change)(_value); });
    }

private:
    mutable UnfairLock lock;
    T _value;
};
