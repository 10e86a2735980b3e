#pragma once

#include "app/systemaudio/SystemAudioOffer.h"

#include <functional>

// The loopback driver's offer of a module loaded on first use: each question goes to the offer that
// `offer` returns, which may load it.
//
// Threads: main thread only.
class DeferredSystemAudioOffer final : public SystemAudioOffer {
public:
    explicit DeferredSystemAudioOffer(std::function<SystemAudioOffer&()> offer)
        : m_offer(std::move(offer))
    {}

    bool isDevicePresent() const override { return m_offer().isDevicePresent(); }
    platform::Alert makeInstallAlert() const override { return m_offer().makeInstallAlert(); }
    void launchInstaller() override { m_offer().launchInstaller(); }

private:
    std::function<SystemAudioOffer&()> m_offer;
};
