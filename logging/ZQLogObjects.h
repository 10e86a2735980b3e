#pragma once

// The C++ side of ZQLog.h: user-data masking for the values C++ callers log, and time measurement of a
// callable. Everything here is inline over the C functions, so the library exports no C++ symbols.
//
// Threads: any; ZQLogMeasureTime runs the operation once, at once, on the calling thread.

#include "logging/ZQLog.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

namespace zqlog_detail {

template <typename T>
concept Text = std::convertible_to<const T&, std::string_view>;
template <typename T>
concept Dictionary = std::ranges::sized_range<const T> && requires
{
    typename T::key_type;
    typename T::mapped_type;
};
template <typename T>
concept Array = std::ranges::sized_range<const T> && !Text<T> && !Dictionary<T>;
template <typename T>
concept Streamable = requires(std::ostream& stream, const T& value)
{
    stream << value;
};

template <typename T>
std::string className()
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(typeid(T).name());
}

template <typename T>
void describe(std::ostream& stream, const T& value)
{
    if constexpr (Text<T>) {
        stream << std::string_view(value);
    } else if constexpr (Dictionary<T>) {
        stream << '{';
        for (const auto& [key, entry] : value) {
            stream << ' ';
            describe(stream, key);
            stream << " = ";
            describe(stream, entry);
            stream << ';';
        }
        stream << " }";
    } else if constexpr (Array<T>) {
        stream << '(';
        std::string_view separator;
        for (const auto& element : value) {
            stream << separator;
            describe(stream, element);
            separator = ", ";
        }
        stream << ')';
    } else if constexpr (Streamable<T>) {
        stream << value;
    } else {
        stream << '<' << className<T>() << '>';
    }
}

template <typename T>
std::string placeholder(const T& value)
{
    char text[sizeof(ZQLogPlaceholder::text)];
    if constexpr (Dictionary<T>)
        std::snprintf(text, sizeof text, "<private dict %zu entries>", std::ranges::size(value));
    else if constexpr (Array<T>)
        std::snprintf(text, sizeof text, "<private array %zu entries>", std::ranges::size(value));
    else
        return "<private " + className<T>() + ">";
    return text;
}

inline void callOperation(void* context)
{
    (*static_cast<const std::function<void()>*>(context))();
}

} // namespace zqlog_detail

// Null: "(null)" when user data is allowed, else "<nil>".
inline std::string ZQLogUserData(std::nullptr_t)
{
    return ZQLogGetAllowUserData() ? "(null)" : "<nil>";
}

inline std::string ZQLogUserData(const char* text)
{
    ZQLogPlaceholder placeholder;
    const char* const shown = ZQLogUserData(text, &placeholder);
    return shown ? shown : "(null)";
}

// Texts keep their hash, arrays and dictionaries their count, anything else its type's name.
template <typename T>
std::string ZQLogUserData(const T& value)
{
    if constexpr (zqlog_detail::Text<T>) {
        return ZQLogUserData(std::string(std::string_view(value)).c_str());
    } else {
        if (!ZQLogGetAllowUserData())
            return zqlog_detail::placeholder(value);
        std::ostringstream description;
        zqlog_detail::describe(description, value);
        return description.str();
    }
}

template <typename F>
double ZQLogMeasureTime(F&& operation)
{
    const std::function<void()> call(std::forward<F>(operation));
    return ZQLogMeasureTime(&zqlog_detail::callOperation, const_cast<std::function<void()>*>(&call));
}
