/*
 * Turns a delay in seconds into nanoseconds, waits for it on a timer, then passes a block to a
 * queue. The timer's callback holds a shared pointer to the action until it fires. Firing and the
 * pending check take the same lock, so the check sees the block either still held or already
 * handed over.
 */
#include "foundation/DelayedAction.h"

#include <QLoggingCategory>
#include <cerrno>
#include <cmath>
#include <limits>

using namespace platform;

namespace {

Q_LOGGING_CATEGORY(lcDelayedAction, "qmo.foundation.delayed")

std::optional<std::chrono::nanoseconds> delayInNanoseconds(double seconds)
{
    // NaN has to be caught here, since it would pass both range comparisons below.
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double nanoseconds = std::trunc(seconds * 1e9);
    // 2^63 itself is out of range; every double below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    // The lower test is strict because -2^63 itself fits. Negative delays within the range pass
    // through to the timer.
    if (nanoseconds >= limit || nanoseconds < -limit)
        return std::nullopt;
    return std::chrono::nanoseconds(qint64(nanoseconds));
}

} // namespace

Result<std::shared_ptr<DelayedAction>> DelayedAction::make(const DispatchQueue& queue, double delaySeconds,
                                                           Block block, const Timer& timer)
{
    const auto delay = delayInNanoseconds(delaySeconds);
    if (!delay) {
        qCWarning(lcDelayedAction) << "A delayed action with the delay" << delaySeconds << "s is refused";
        return Error::fromErrno(EINVAL,
                                QStringLiteral("The delay %1 s is not a valid delay.").arg(delaySeconds));
    }
    // The constructor is public so that make_shared can reach it; the private Token type marks it
    // as meant for make() alone.
    auto action = std::make_shared<DelayedAction>(Token{}, queue, std::move(block));
    timer.schedule(*delay, [action] { action->fire(); });
    return action;
}

DelayedAction::DelayedAction(Token, const DispatchQueue& targetQueue, Block work)
    : block(std::move(work))
    , queue(targetQueue)
{}

// False means that the block was handed to the queue; it may not have run yet.
bool DelayedAction::isPending()
{
    return lock.withLock([this] { return block.has_value(); });
}

void DelayedAction::fire()
{
    lock.withLock([this] {
        if (!block)
            return;
        queue.async(std::move(*block));
        // A moved-from block still counts as present in the optional, so it is cleared to end the
        // pending state and to make a second fire do nothing.
        block.reset();
    });
}
