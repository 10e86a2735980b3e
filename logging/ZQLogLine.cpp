/*
 * Builds a log line in one buffer: the prefix length is computed first, the message goes in behind
 * that gap, then the prefix fills the gap and a line feed ends the line. Both compose() forms work
 * this way and differ in how the message gets there. text() and message() are views into the
 * object's storage, valid until it composes again.
 */
#include "logging/ZQLogLine.h"

#include "logging/ZQLogLevel.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t timestampLength = 13; // HH:mm:ss.SSSS

// Fixed-width decimal, written backwards: no locale, no format parsing.
char* writeDigits(char* out, long value, int count)
{
    // Filling from the right gives leading zeros: 7 with a count of 2 becomes 07.
    for (int index = count - 1; index >= 0; --index) {
        out[index] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

char* writeText(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

ZQLogLine& ZQLogLine::forThisThread()
{
    thread_local ZQLogLine line;
    return line;
}

bool ZQLogLine::compose(const timespec& time, std::string_view processName, int level, const char* format,
                        va_list arguments)
{
    const size_t prefix = prefixLength(processName, level);
    va_list firstTry;
    // A va_list can be walked only once and a long message needs a second pass, so the first one
    // uses a copy.
    va_copy(firstTry, arguments);
    // vsnprintf returns the full length even when it cuts the text, so this pass finishes a short
    // message and measures a long one. When the prefix alone fills the buffer, it only measures.
    const int length = prefix < capacity
                           ? std::vsnprintf(m_buffer.data() + prefix, capacity - prefix, format, firstTry)
                           : std::vsnprintf(nullptr, 0, format, firstTry);
    va_end(firstTry);
    if (length < 0) {
        m_text = {};
        return false;
    }
    const size_t messageLength = static_cast<size_t>(length);
    char* const data = reserve(prefix, messageLength);
    // The line went to m_overflow, so the message is formatted again there; the extra byte holds
    // the terminator until finish() overwrites it.
    if (data != m_buffer.data())
        std::vsnprintf(data + prefix, messageLength + 1, format, arguments);
    writePrefix(data, time, processName, level);
    finish(data, prefix, messageLength);
    return true;
}

void ZQLogLine::compose(const timespec& time, std::string_view processName, int level,
                        std::string_view message)
{
    const size_t prefix = prefixLength(processName, level);
    char* const data = reserve(prefix, message.size());
    writePrefix(data, time, processName, level);
    writeText(data + prefix, message);
    finish(data, prefix, message.size());
}

std::string_view ZQLogLine::message() const
{
    // The empty case is kept apart because the length calculation would wrap around after a failed
    // compose().
    return m_text.empty() ? m_text : m_text.substr(m_prefixLength, m_text.size() - m_prefixLength - 1);
}

size_t ZQLogLine::prefixLength(std::string_view processName, int level) const
{
    // Must match writePrefix() byte for byte, or the prefix would overrun the message or leave a
    // gap. Process "app" at level 2 gives 13 + 2 + 3 + 1 + 6 + 2 = 27.
    return timestampLength + 2 + processName.size() + 1 + ZQLogLevel::name(level).size() + 2;
}

void ZQLogLine::writePrefix(char* out, const timespec& time, std::string_view processName, int level)
{
    if (time.tv_sec != m_second)
        cacheSecond(time.tv_sec);
    out = writeText(out, std::string_view(m_timeOfDay.data(), m_timeOfDay.size()));
    *out++ = '.';
    // Cut, not rounded: 123456789 nanoseconds give 1234.
    out = writeDigits(out, time.tv_nsec / 100000, 4);
    out = writeText(out, ": ");
    out = writeText(out, processName);
    *out++ = '[';
    out = writeText(out, ZQLogLevel::name(level));
    writeText(out, "] ");
}

// Room for the prefix, the message and the line feed, which takes the place of vsnprintf's terminator.
char* ZQLogLine::reserve(size_t prefix, size_t messageLength)
{
    if (prefix + messageLength + 1 <= capacity)
        return m_buffer.data();
    m_overflow.resize(prefix + messageLength + 1);
    return m_overflow.data();
}

void ZQLogLine::finish(char* data, size_t prefix, size_t messageLength)
{
    data[prefix + messageLength] = '\n';
    m_prefixLength = prefix;
    m_text = std::string_view(data, prefix + messageLength + 1);
}

void ZQLogLine::cacheSecond(time_t second)
{
    tm local{};
    localtime_r(&second, &local);
    char* out = m_timeOfDay.data();
    out = writeDigits(out, local.tm_hour, 2);
    *out++ = ':';
    out = writeDigits(out, local.tm_min, 2);
    *out++ = ':';
    writeDigits(out, local.tm_sec, 2);
    m_second = second;
}
