// The sanitizer runtimes' settings of every test binary (qmo_add_test links this object into each) and,
// under ThreadSanitizer, of the helper programs the tests start.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#if defined(QMO_SANITIZE_ADDRESS) || defined(QMO_SANITIZE_THREAD)
// Read by the sanitizer runtimes at start, so a test binary run by hand, by CTest or as its own child
// (the crash test's recorder) reports the same way: the libraries underneath are suppressed by the
// files of tools/sanitizers/, our own code never is.
#define QMO_SUPPRESSIONS(file) "suppressions=" QMO_SOURCE_DIR "/tools/sanitizers/" file
#endif

#if defined(QMO_SANITIZE_ADDRESS)
extern "C" const char* __asan_default_options()
{
    return QMO_SUPPRESSIONS(
        "asan.supp") ":detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=16:strict_string_checks=1";
}
extern "C" const char* __lsan_default_options()
{
    return QMO_SUPPRESSIONS("lsan.supp") ":print_suppressions=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif

#if defined(QMO_SANITIZE_THREAD)
extern "C" const char* __tsan_default_options()
{
    // die_after_fork: a child forked by libpulse or QProcess that starts a thread before its exec would
    // die otherwise. ignore_noninstrumented_modules: the memory the libraries underneath touch through
    // the runtime's interceptors (memcpy, free) is not checked; each such access that met another
    // thread's became a report that the library suppressions then matched, after symbolizing both
    // stacks, tens of thousands of times for one movie read, which slowed decoding and recording twenty
    // times and more. Our own code's accesses, and the libraries' locks, are checked as before.
    return QMO_SUPPRESSIONS("tsan.supp") ":halt_on_error=1:die_after_fork=0:ignore_noninstrumented_modules=1";
}
#endif

#if defined(QMO_SANITIZE_THREAD) && !defined(__clang__)
// QProcess starts its child by a vfork-like clone that shares the parent's memory until the exec. gcc's
// ThreadSanitizer runtime does not intercept clone, so the child's calls into the runtime change the
// state of the parent's thread, which afterwards loses the order its locks give: every later handoff of
// that thread is reported as a race. The runtime turns vfork into fork for this reason; the test binaries
// do the same for such a clone (clang's runtime has a clone interceptor of its own).
extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
#endif
