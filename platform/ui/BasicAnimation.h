#pragma once

#include "platform/ui/Animation.h"

namespace platform {

// Moves one numeric layer value ("opacity", "contentsScale") from one value to another.
class BasicAnimation final : public Animation {
public:
    BasicAnimation(const QString& keyPath, double fromValue, double toValue)
        : keyPath(keyPath)
        , fromValue(fromValue)
        , toValue(toValue)
    {}

    QString keyPath;
    double fromValue;
    double toValue;

    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }

protected:
    void applyAt(double localTime, Values& values) const override;
};

} // namespace platform
