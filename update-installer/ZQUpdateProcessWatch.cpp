#include "update-installer/ZQUpdateProcessWatch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

ZQUpdateProcessWatch::ZQUpdateProcessWatch(pid_t pid)
{
    const bool wasParent = getppid() == pid;
    m_descriptor = int(syscall(SYS_pidfd_open, pid, 0));
    // Reparented before the pidfd was taken: the application is gone, whatever now has its pid.
    if (wasParent && getppid() != pid && m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
}

ZQUpdateProcessWatch::~ZQUpdateProcessWatch()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

bool ZQUpdateProcessWatch::hasExited() const
{
    if (m_descriptor < 0)
        return true;
    pollfd item{m_descriptor, POLLIN, 0};
    return poll(&item, 1, 0) != 0;
}
