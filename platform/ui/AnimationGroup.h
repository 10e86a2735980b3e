#pragma once

#include "platform/ui/Animation.h"

#include <vector>

namespace platform {

// Animations played together on the group's time line: their begin times are offsets into the group,
// and a later one overrides an earlier one where both apply.
class AnimationGroup final : public Animation {
public:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup&) = delete;

    void addAnimation(std::unique_ptr<Animation> animation) { m_animations.push_back(std::move(animation)); }
    const std::vector<std::unique_ptr<Animation>>& animations() const { return m_animations; }

    std::unique_ptr<Animation> clone() const override { return std::make_unique<AnimationGroup>(*this); }

protected:
    void applyAt(double localTime, Values& values) const override;

private:
    std::vector<std::unique_ptr<Animation>> m_animations;
};

} // namespace platform
