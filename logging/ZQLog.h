#pragma once

// Leveled logging to the system log (syslog) and to log files.
//
// Levels: -1 always, 1 error, 2 warning, 3 notice, 4 info, 5 debug, 6 verbose; 0 is never logged.
// A message reaches the system log when its level is at most the global level (2 at start), and each
// registered log file whose own level is at least the message's level (a file registered with -2
// follows the global level). A file line reads "HH:mm:ss.SSSS: <process>[<level name>] <message>".
//
// Threads: every function may be called from any thread. Lines from different threads never
// interleave in a file; the level and the user-data flag are read and written atomically.
//
// C++ callers include ZQLogObjects.h for masking of their own values and timing of a callable.

#include <stdbool.h>

#if defined(ZQLOG_BUILDING_LIBRARY)
#define ZQLOG_EXPORT __attribute__((visibility("default")))
#else
#define ZQLOG_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A system-log handle: the subsystem (the process name) and the category its messages belong to.
typedef struct ZQLogHandle {
    const char* subsystem;
    const char* category;
} ZQLogHandle;

// Created by the library's first call that sets or uses its state; null before.
ZQLOG_EXPORT extern const ZQLogHandle* gZQLog;
// For the clients' own points-of-interest messages; the library writes nothing to it.
ZQLOG_EXPORT extern const ZQLogHandle* gZQPOILog;

// Logs one printf-style message. The format must be a literal: outside text goes in an argument.
ZQLOG_EXPORT void ZQLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

ZQLOG_EXPORT int ZQLogGetLevel(void);
ZQLOG_EXPORT void ZQLogSetLevel(int level);

ZQLOG_EXPORT bool ZQLogGetAllowUserData(void);
ZQLOG_EXPORT void ZQLogSetAllowUserData(bool allow);

// Room for the longest placeholder ZQLogUserData makes.
typedef struct ZQLogPlaceholder {
    char text[48];
} ZQLogPlaceholder;

// The text itself (also when null) when user data is allowed; otherwise "<nil>" for null and
// "<private string %x>" with the text's hash, written into the caller's placeholder.
ZQLOG_EXPORT const char* ZQLogUserData(const char* text, ZQLogPlaceholder* placeholder);

// Registers the file at path for lines up to level (-2: the global level). With truncate the file starts
// empty; otherwise six line feeds separate this run's lines from the earlier ones. The file is created
// with mode 0600; a symbolic link or anything but a regular file is refused. Returns 0, or the errno
// value saying why the file cannot be written (the destination is registered all the same and writes
// nothing, and the failure is reported to the system log).
ZQLOG_EXPORT int ZQLogStartWritingToFile(const char* path, int level, bool truncate);
// Closes and unregisters the last destination registered for path; an unknown path does nothing.
ZQLOG_EXPORT void ZQLogStopWritingToFile(const char* path);
// Forces every registered file's data to disk.
ZQLOG_EXPORT void ZQLogFlush(void);

// Runs the operation and returns the seconds it took on the monotonic clock.
ZQLOG_EXPORT double ZQLogMeasureTime(void (*operation)(void* context), void* context);

#ifdef __cplusplus
} // extern "C"
#endif
