/*
 * Plays its children by handing them the group's local time as their parent time, so repeats and
 * reversal of the group carry over to them.
 */
#include "platform/ui/AnimationGroup.h"

namespace platform {

AnimationGroup::AnimationGroup(const AnimationGroup& other)
    : Animation(other)
{
    for (const auto& animation : other.m_animations)
        m_animations.push_back(animation->clone());
}

void AnimationGroup::applyAt(double localTime, Values& values) const
{
    for (const auto& animation : m_animations)
        animation->apply(localTime, values);
}

} // namespace platform
