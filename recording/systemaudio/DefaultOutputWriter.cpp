/*
 * Changes the default output device only for requests whose generation is still current. Queued
 * and immediate writes both end in perform, which holds the mutex over the check and the write, so
 * no new generation can begin between them.
 */
#include "recording/systemaudio/DefaultOutputWriter.h"

DefaultOutputWriter& DefaultOutputWriter::shared()
{
    // Made on first use and never released, so a write at exit still finds it.
    static DefaultOutputWriter* const writer = new DefaultOutputWriter;
    return *writer;
}

DefaultOutputWriter::DefaultOutputWriter() = default;

quint64 DefaultOutputWriter::currentGeneration() const
{
    const std::lock_guard lock(m_mutex);
    return m_generation;
}

quint64 DefaultOutputWriter::beginGeneration()
{
    const std::lock_guard lock(m_mutex);
    return ++m_generation;
}

void DefaultOutputWriter::write(AudioObjectID device, quint64 generation, Completion completion)
{
    m_queue.async([this, device, generation, completion = std::move(completion)] {
        const Result result = perform(device, generation);
        if (completion)
            completion(result);
    });
}

DefaultOutputWriter::Result DefaultOutputWriter::writeNow(AudioObjectID device)
{
    // If a write is still queued under generation 1, this begins 2 and writes at once; the queued
    // one then finds 2 and is dropped.
    return perform(device, beginGeneration());
}

void DefaultOutputWriter::waitForPendingWrites()
{
    // The queue is serial, so this empty block runs after the writes ahead of it.
    m_queue.sync([] {});
}

DefaultOutputWriter::Result DefaultOutputWriter::perform(AudioObjectID device, quint64 generation)
{
    const std::lock_guard lock(m_mutex);
    if (generation != m_generation)
        return {Outcome::Dropped, std::nullopt};
    platform::Error error;
    if (!setSystemDefaultOutputDevice(device, &error))
        return {Outcome::Failed, error};
    return {Outcome::Written, std::nullopt};
}
