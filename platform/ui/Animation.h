#pragma once

#include "platform/core/HostClock.h"
#include "platform/ui/TimingFunction.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace platform {

// How an animation shows outside its active time: before it begins (backwards), after it ends
// (forwards), both or neither.
enum class FillMode { Removed, Forwards, Backwards, Both };

// A timed change of layer values. Times are seconds: a layer's own animation begins at an instant of
// the host clock in seconds (Animation::currentMediaTime), an animation inside a group at an offset into
// the group. An animation is evaluated at an instant only; nothing about it changes while it plays, so
// a tree can be checked at any instant without a display.
class Animation {
public:
    using Values = QHash<QString, double>;

    static constexpr double defaultDuration = 0.25;
    // The host clock's time in seconds: the time line that layers' animations begin on.
    static double currentMediaTime(const HostClock& clock = HostClock::system());

    virtual ~Animation() = default;

    double beginTime = 0.0;
    double duration = defaultDuration;
    double repeatCount = 0.0; // 0 plays once
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    TimingFunction timingFunction = TimingFunction::linear();

    // The active time in seconds: every repeat, each one there and back when it reverses.
    double activeDuration() const;
    double endTime() const { return beginTime + activeDuration(); }
    // Writes the values this animation shows at the given time of its parent's time line (a layer's:
    // host seconds; a group's: seconds into the group); nothing when it does not apply then.
    void apply(double parentTime, Values& values) const;

    virtual std::unique_ptr<Animation> clone() const = 0;

protected:
    // `localTime` is within [0, duration].
    virtual void applyAt(double localTime, Values& values) const = 0;

private:
    std::optional<double> localTime(double parentTime) const;
};

} // namespace platform
