#pragma once

#include "app/canvas/CountdownSoundPlaying.h"
#include "platform/core/HostClock.h"
#include "platform/core/Timer.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DelayedAction;

namespace platform {
class Layer;
class TextLayer;
class SoundBufferPlayer;
class UserDefaults;
} // namespace platform

// The countdown over the live preview: the canvas darkens, the numbers from the countdown length down
// to 1 appear one a second with a tick each, the clapper sounds as the overlay fades, and the completion
// comes half a second later. The sound is one buffer mixed from the two resources and started at the
// host instant the animations start from, so ticks land on the numbers.
//
// Threads: main thread only; the completion and the sound player's status handler run there.
class CaptureCountdownLayerController {
public:
    enum class VisualStyle { fullscreen, overlay };

    // Where time, delays and sounds come from; tests give a manual clock and a private sound server.
    struct Environment {
        const platform::HostClock* clock = &platform::HostClock::system();
        const platform::Timer* timer = &platform::Timer::main();
        std::optional<QString> countSoundPath;
        std::optional<QString> finalSoundPath;
        QString soundDevice; // empty: the default output
        // Makes the sound at the first countdown that plays one; no sound without it.
        std::function<std::unique_ptr<CountdownSoundPlaying>(const Environment&)> makeSound;

        // The bundle's sounds; no `makeSound`, which is the caller's.
        static Environment standard();
    };

    static constexpr qint64 defaultDuration = 3;
    // Longer countdowns are cut to this: a hand-edited setting must not build a layer per second of a year.
    static constexpr qint64 maximumDuration = 60;
    static constexpr double settlingTime = 1.5;

    // The countdown length stored under "countdownSeconds": below 1 counts as 3, above the maximum as it.
    static qint64 countdownSeconds(const platform::UserDefaults& defaults);
    explicit CaptureCountdownLayerController(const platform::UserDefaults& defaults,
                                             Environment environment = Environment::standard());
    ~CaptureCountdownLayerController();
    CaptureCountdownLayerController(const CaptureCountdownLayerController&) = delete;
    CaptureCountdownLayerController& operator=(const CaptureCountdownLayerController&) = delete;

    const std::shared_ptr<platform::Layer>& rootLayer() const { return m_rootLayer; }
    VisualStyle visualStyle() const { return m_visualStyle; }
    qint64 duration() const { return m_duration; }
    bool isRunning() const { return m_running; }
    const QHash<qint64, std::shared_ptr<platform::TextLayer>>& numberLayers() const { return m_numberLayers; }
    std::shared_ptr<platform::SoundBufferPlayer> soundPlayer() const
    {
        return m_sound ? m_sound->player() : nullptr;
    }
    bool soundPlayerHasStarted() const { return m_sound && m_sound->playerHasStarted(); }
    void setPlaySounds(bool play) { m_playSounds = play; }

    // Starts a countdown and returns the host instant (nanoseconds) its completion is due; refuses, with
    // 0 and without calling this completion, while one runs.
    quint64 startCountdown(std::function<void(bool completed)> completion);

    void buildNumberLayers();
    void scheduleNumberAnimations();
    void prepareCountdownSound();

private:
    void finish(const std::function<void(bool)>& completion);

    const Environment m_environment;
    std::shared_ptr<platform::Layer> m_rootLayer;
    VisualStyle m_visualStyle = VisualStyle::fullscreen;
    qint64 m_duration;
    bool m_playSounds = true;
    bool m_running = false;
    std::shared_ptr<DelayedAction> m_delayedDone;
    bool m_cancelled = false;
    QHash<qint64, std::shared_ptr<platform::TextLayer>> m_numberLayers;
    std::unique_ptr<CountdownSoundPlaying> m_sound;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // what late callbacks check
};
