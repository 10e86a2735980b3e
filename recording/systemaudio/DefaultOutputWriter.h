#pragma once

#include "platform/core/DispatchQueue.h"
#include "platform/core/Error.h"
#include "recording/systemaudio/AudioHardwareAccess.h"

#include <QtGlobal>
#include <functional>
#include <mutex>
#include <optional>

// The one way the application writes the system's default output device. Writes run one at a time on
// a serial queue, each under the generation it was asked for; a write whose generation is no longer
// the current one is dropped. Stopping system audio begins a new generation before it queues its
// restore, so the restore is the last write of the old generation's requests and a late re-assert of
// the loopback device never lands after it.
//
// Threads: every member may be called from any thread. A write's completion runs on the writer's queue.
class DefaultOutputWriter {
public:
    enum class Outcome { Written, Failed, Dropped };
    struct Result {
        Outcome outcome = Outcome::Dropped;
        std::optional<platform::Error> error; // set when Failed
    };
    using Completion = std::function<void(const Result&)>;

    // The process-wide writer.
    static DefaultOutputWriter& shared();

    DefaultOutputWriter();
    DefaultOutputWriter(const DefaultOutputWriter&) = delete;
    DefaultOutputWriter& operator=(const DefaultOutputWriter&) = delete;

    quint64 currentGeneration() const;
    // Ends the current generation: writes already queued under it are dropped. Gives the new one.
    quint64 beginGeneration();

    void write(AudioObjectID device, quint64 generation, Completion completion);
    // Begins a new generation and writes at once, before returning (for the application's last moments).
    Result writeNow(AudioObjectID device);
    // Returns once every write queued before the call has run.
    void waitForPendingWrites();

private:
    Result perform(AudioObjectID device, quint64 generation);

    platform::DispatchQueue m_queue{QStringLiteral("DefaultOutputWriter")};
    mutable std::mutex m_mutex; // held across the generation check and the write
    quint64 m_generation = 1;
};
