/*
 * Hands a change of the default output to the writer, then polls until the hardware reports the
 * wanted device, a cancel is noticed or the polls run out. The writer's answer and the timer's
 * ticks are both moved to the changer's own queue, so its flags and counter need no lock. The
 * pending closures hold the object, so a caller may drop the pointer that start() returns.
 */
#include "recording/systemaudio/SystemAudioDeviceChanger.h"

#include "recording/systemaudio/DefaultOutputWriter.h"

#include <chrono>

using namespace std::chrono_literals;

platform::Error SystemAudioDeviceChanger::error(Error code)
{
    return platform::Error(ErrorDomain, qint64(code));
}

std::shared_ptr<SystemAudioDeviceChanger> SystemAudioDeviceChanger::start(AudioObjectID audioDeviceID,
                                                                          int timeout, quint64 generation,
                                                                          Completion whenDone,
                                                                          const platform::Timer& timer)
{
    std::shared_ptr<SystemAudioDeviceChanger> changer(
        new SystemAudioDeviceChanger(audioDeviceID, timeout, std::move(whenDone), timer));
    // begin() uses shared_from_this(), which works only once a shared_ptr owns the object, so the
    // constructor cannot do this itself.
    changer->begin(generation);
    return changer;
}

// The timer is kept by reference and must outlive the changer, including polls that run after the
// caller has let go of it.
SystemAudioDeviceChanger::SystemAudioDeviceChanger(AudioObjectID audioDeviceID, int timeout,
                                                   Completion whenDone, const platform::Timer& timer)
    // A timeout below 1 still gets one poll, so the write is confirmed or reported.
    : m_audioDeviceID(audioDeviceID)
    , m_pollLimit(qMax(1, timeout * 10))
    , m_whenDone(std::move(whenDone))
    , m_timer(timer)
{}

void SystemAudioDeviceChanger::begin(quint64 generation)
{
    auto self = shared_from_this();
    DefaultOutputWriter::shared().write(m_audioDeviceID, generation,
                                        [self](const DefaultOutputWriter::Result& result) {
                                            // complete() and the state it touches belong to
                                            // m_queue, so the answer is moved there from whichever
                                            // thread it arrives on.
                                            self->m_queue.async([self, result] {
                                                switch (result.outcome) {
                                                case DefaultOutputWriter::Outcome::Failed:
                                                    self->complete(result.error);
                                                    break;
                                                case DefaultOutputWriter::Outcome::Dropped:
                                                    self->complete(error(Error::cancelled));
                                                    break;
                                                case DefaultOutputWriter::Outcome::Written:
                                                    // A finished write is not yet a success; that is
                                                    // reported only when a poll reads the device back.
                                                    self->scheduleNextPoll();
                                                    break;
                                                }
                                            });
                                        });
}

void SystemAudioDeviceChanger::scheduleNextPoll()
{
    auto self = shared_from_this();
    // The timer's callback only passes the work on, so the hardware is never read on the timer's
    // thread. The first read comes a second after the write.
    m_timer.schedule(1s, [self] { self->m_queue.async([self] { self->poll(); }); });
}

void SystemAudioDeviceChanger::poll()
{
    ++m_polls;
    const AudioObjectID current = getSystemAudioDeviceProperty(AudioHardwarePropertyDefaultOutputDevice);
    // The order of the tests matters: a switch that landed is a success even if cancel() was
    // called, and a cancel is reported ahead of a timeout. A reading of 0 never counts as a match.
    if (current != 0 && current == m_audioDeviceID) {
        m_didChange = true;
        complete(std::nullopt);
    } else if (m_cancelled) {
        complete(error(Error::cancelled));
    } else if (m_polls >= m_pollLimit) {
        complete(error(Error::timeout));
    } else {
        scheduleNextPoll();
    }
}

// Only raises a flag that the next poll reads, so the completion can follow about a second later.
// The write itself is not withdrawn.
void SystemAudioDeviceChanger::cancel()
{
    auto self = shared_from_this();
    m_queue.async([self] { self->m_cancelled = true; });
}

bool SystemAudioDeviceChanger::didChange() const
{
    // Reading on m_queue keeps this from racing with poll(); the caller blocks until the read has
    // run there.
    return m_queue.sync([this] { return m_didChange; });
}

void SystemAudioDeviceChanger::complete(const std::optional<platform::Error>& result)
{
    // The first result wins, and later ones are dropped without reaching the callback.
    if (std::exchange(m_completed, true))
        return;
    Completion whenDone = std::move(m_whenDone);
    if (whenDone)
        platform::DispatchQueue::main().async([whenDone = std::move(whenDone), result] { whenDone(result); });
}
