#pragma once

#include <functional>
#include <utility>

namespace platform {

// The registration of a block with a NotificationCenter. Releasing the token (destroying it, reset(),
// or assigning another token to it) removes the registration; the block is not called for anything
// that has not begun running by then. Move-only; an empty token holds no registration.
//
// Threads: released on any thread; the release waits for a run of the block under way on another.
class NotificationToken {
public:
    NotificationToken() = default;
    explicit NotificationToken(std::function<void()> removal)
        : m_removal(std::move(removal))
    {}
    ~NotificationToken() { reset(); }

    NotificationToken(NotificationToken&& other) noexcept
        : m_removal(std::exchange(other.m_removal, nullptr))
    {}
    NotificationToken& operator=(NotificationToken&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_removal = std::exchange(other.m_removal, nullptr);
        }
        return *this;
    }
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;

    bool isValid() const { return static_cast<bool>(m_removal); }

    void reset()
    {
        if (const auto removal = std::exchange(m_removal, nullptr))
            removal();
    }

private:
    std::function<void()> m_removal;
};

} // namespace platform
