/*
 * Offers the logger as plain C functions that check their arguments and hand the work to the one
 * ZQLogState. Logging a message, changing a setting or handling files creates that state on first
 * use, while the getters read static atomics and leave it uncreated. Masking needs only the
 * user-data flag, and timing needs no state.
 */
#include "logging/ZQLog.h"

#include "logging/ZQLogState.h"

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// FNV-1a: stable across runs, so one masked value can be followed through a log.
uint32_t textHash(const char* text)
{
    uint32_t hash = 2166136261u;
    for (const char* byte = text; *byte; ++byte)
        hash = (hash ^ static_cast<unsigned char>(*byte)) * 16777619u;
    return hash;
}

} // namespace

extern "C" {

void ZQLog(int level, const char* format, ...)
{
    // Returning before shared() means that such a call does not even create the state.
    if (level == 0 || !format)
        return;
    va_list arguments;
    va_start(arguments, format);
    ZQLogState::shared().log(level, format, arguments);
    va_end(arguments);
}

int ZQLogGetLevel(void)
{
    return ZQLogState::level.load(std::memory_order_relaxed);
}

void ZQLogSetLevel(int level)
{
    // Sets gZQLog by creating the state; the atomic itself could be stored to without it.
    ZQLogState::shared();
    ZQLogState::level.store(level, std::memory_order_relaxed);
}

bool ZQLogGetAllowUserData(void)
{
    return ZQLogState::allowUserData.load(std::memory_order_relaxed);
}

void ZQLogSetAllowUserData(bool allow)
{
    ZQLogState::shared();
    ZQLogState::allowUserData.store(allow, std::memory_order_relaxed);
}

const char* ZQLogUserData(const char* text, ZQLogPlaceholder* placeholder)
{
    if (ZQLogGetAllowUserData())
        return text;
    if (!text)
        return "<nil>";
    if (!placeholder)
        return "<private string>";
    // At most 16 + 8 + 1 = 25 characters and the terminator, so the 48 bytes never cut the hash.
    std::snprintf(placeholder->text, sizeof placeholder->text, "<private string %x>", textHash(text));
    return placeholder->text;
}

int ZQLogStartWritingToFile(const char* path, int level, bool truncate)
{
    return ZQLogState::shared().startWritingToFile(path, level, truncate);
}

void ZQLogStopWritingToFile(const char* path)
{
    // A null pointer must not be turned into the string_view that stopWritingToFile() takes.
    if (path)
        ZQLogState::shared().stopWritingToFile(path);
}

void ZQLogFlush(void)
{
    ZQLogState::shared().flush();
}

double ZQLogMeasureTime(void (*operation)(void* context), void* context)
{
    const auto start = std::chrono::steady_clock::now();
    if (operation)
        operation(context);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // extern "C"
