/*
 * Carries signals from handler context into the Qt event loop through a pipe. The handler writes
 * one byte, the socket notifier wakes the loop, and readSignals drains the pipe and emits once for
 * each byte. The pipe ends are globals because a plain signal handler receives no object pointer.
 */
#include "app/UnixSignalWatcher.h"

#include "app/SessionLogging.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe the handler writes to: process-wide, as the signal disposition is.
std::atomic<int> signalPipeWriteEnd{-1};
int signalPipeReadEnd = -1;

extern "C" void writeSignalNumber(int signalNumber)
{
    // write() can change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (const int fd = signalPipeWriteEnd.load(); fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent)
    , m_signals(signalNumbers)
{
    int fds[2];
    // Non-blocking on both ends: a full pipe cannot hang the handler, and the read loop stops once
    // the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSession) << "No pipe for the termination signals:" << strerror(errno);
        return;
    }
    signalPipeReadEnd = fds[0];
    // Published before the handlers are installed, so the first signal already finds a pipe.
    signalPipeWriteEnd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignals);
    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : m_signals)
        if (::sigaction(number, &action, nullptr) != 0)
            qCWarning(lcSession) << "Signal" << number << "cannot be watched:" << strerror(errno);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    // Default handling returns before the pipe is closed, and the notifier goes before the
    // descriptor it watches.
    for (int number : m_signals)
        ::signal(number, SIG_DFL);
    m_notifier.reset();
    if (const int fd = signalPipeWriteEnd.exchange(-1); fd >= 0)
        ::close(fd);
    if (signalPipeReadEnd >= 0)
        ::close(std::exchange(signalPipeReadEnd, -1));
}

void UnixSignalWatcher::readSignals()
{
    unsigned char byte = 0;
    while (::read(signalPipeReadEnd, &byte, 1) == 1) {
        qCInfo(lcSession) << "Signal" << int(byte) << "received";
        emit signalReceived(int(byte));
    }
}
