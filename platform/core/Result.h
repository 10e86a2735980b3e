/*
 * Holds success and failure in one object, so that a caller has to look at ok() before it takes
 * the value or the error. The general form keeps either one in a variant; the void form keeps only
 * an optional error, and its empty state is success.
 */
#pragma once

#include "platform/core/Error.h"

#include <utility>
#include <variant>

namespace platform {

// The outcome of an operation that can fail: a value, or the Error that says why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_outcome(std::move(value))
    {}
    Result(Error error)
        : m_outcome(std::move(error))
    {}

    bool ok() const { return std::holds_alternative<T>(m_outcome); }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_variant_access when the result holds an error.
    const T& value() const& { return std::get<T>(m_outcome); }
    T& value() & { return std::get<T>(m_outcome); }
    T&& value() && { return std::get<T>(std::move(m_outcome)); }
    const T* operator->() const { return &value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<Error>(m_outcome); }

private:
    std::variant<T, Error> m_outcome;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // This lets a function returning Status report success with a plain return {}.
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    // Call only when ok() is false: reading an empty optional is undefined.
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

} // namespace platform
