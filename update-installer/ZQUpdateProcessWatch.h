#pragma once

#include <sys/types.h>

// Watches one process through a pidfd, so a pid that is reused after the process ended never looks like
// the process still running. When the watcher's parent is the process (the application started the
// installer), the pidfd is taken while the parent link proves it is that very process.
//
// Threads: one thread at a time. The watch owns its descriptor and closes it when it goes away.
class ZQUpdateProcessWatch {
public:
    explicit ZQUpdateProcessWatch(pid_t pid);
    ~ZQUpdateProcessWatch();
    ZQUpdateProcessWatch(const ZQUpdateProcessWatch&) = delete;
    ZQUpdateProcessWatch& operator=(const ZQUpdateProcessWatch&) = delete;

    // True once the process has ended (or could not be found at all).
    bool hasExited() const;

private:
    int m_descriptor = -1;
};
