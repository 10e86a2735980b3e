/*
 * Runs a countdown made of number layers, animations and an optional sound. Starting one builds
 * the layers, schedules every animation up front with its own begin time, starts the sound and
 * arms a single delayed action that ends in finish; no code runs once a second. m_running is set
 * from the start until finish and keeps countdowns from overlapping.
 */
#include "app/canvas/CaptureCountdownLayerController.h"

#include "app/SessionViewsLogging.h"
#include "foundation/DelayedAction.h"
#include "foundation/HostTimeTimescale.h"
#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/TextLayer.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Leaves the duration alone: the numbers' animations set 0.5 s themselves, while the overlay's two
// fades keep the default.
BasicAnimation opacityAnimation(double from, double to, TimingFunction timing, FillMode fill)
{
    BasicAnimation animation(QStringLiteral("opacity"), from, to);
    animation.timingFunction = timing;
    animation.fillMode = fill;
    return animation;
}

} // namespace

CaptureCountdownLayerController::Environment CaptureCountdownLayerController::Environment::standard()
{
    Environment environment;
    environment.countSoundPath =
        Bundle::main().pathForResource(QStringLiteral("Countdown"), QStringLiteral("m4a"));
    environment.finalSoundPath =
        Bundle::main().pathForResource(QStringLiteral("Clapper"), QStringLiteral("m4a"));
    return environment;
}

// The result lies between 1 and 60: a stored 0 gives 3, and 75 gives 60. The constructor keeps it
// in m_duration, so a later change of the setting does not reach an existing controller.
qint64 CaptureCountdownLayerController::countdownSeconds(const UserDefaults& defaults)
{
    const qint64 stored = defaults.integerValue(QuillmoteIdentifiers::CountdownSecondsKey);
    if (stored < 1)
        return defaultDuration;
    if (stored > maximumDuration) {
        qCWarning(lcSessionViews) << "The countdown of" << stored << "s is cut to" << maximumDuration << "s";
        return maximumDuration;
    }
    return stored;
}

CaptureCountdownLayerController::CaptureCountdownLayerController(const UserDefaults& defaults,
                                                                 Environment environment)
    : m_environment(std::move(environment))
    , m_rootLayer(std::make_shared<Layer>())
    , m_duration(countdownSeconds(defaults))
{
    m_rootLayer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.5));
    m_rootLayer->setCornerRadius(0);
    m_rootLayer->setHidden(true);
}

CaptureCountdownLayerController::~CaptureCountdownLayerController() = default;

quint64 CaptureCountdownLayerController::startCountdown(std::function<void(bool)> completion)
{
    if (m_running) {
        qCInfo(lcSessionViews) << "A countdown was asked for while one runs; it is refused";
        return 0;
    }
    m_rootLayer->setCornerRadius(0);
    m_rootLayer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.5));
    // Must come before the scheduling, which looks up each number's layer and uses it without a
    // null test.
    buildNumberLayers();
    scheduleNumberAnimations();
    prepareCountdownSound();
    m_running = true;

    // For 3 seconds this is 4.5: the numbers start at 1, 2 and 3 s, the overlay begins to fade at
    // 4 s, and the completion follows at 4.5 s.
    const double delay = double(m_duration) + settlingTime;
    auto done = DelayedAction::make(
        DispatchQueue::main(), delay,
        [this, alive = std::weak_ptr<bool>(m_alive), completion] {
            // The action may fire after the controller is gone; the weak pointer has then expired
            // and `this` is not touched.
            if (alive.lock())
                finish(completion);
        },
        *m_environment.timer);
    if (!done) {
        // Waiting for an action that was never scheduled would leave the session window waiting forever.
        qCWarning(lcSessionViews) << "The countdown's end could not be scheduled; it ends now";
        // The completion runs inside this call, before the caller has received the returned
        // instant.
        finish(completion);
        return quint64(m_environment.clock->now().nanoseconds());
    }
    m_delayedDone = done.value();
    return quint64(m_environment.clock->now().nanoseconds()) + quint64(delay * hostTimeTimescale());
}

void CaptureCountdownLayerController::finish(const std::function<void(bool)>& completion)
{
    // Cleared before the completion runs, so a countdown requested from inside it is not refused.
    m_running = false;
    if (completion)
        completion(!m_cancelled);
}

void CaptureCountdownLayerController::buildNumberLayers()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(120);
    // Taken from the bounds as they are now, so the root layer must have been laid out before the
    // countdown starts.
    const QPointF centre = m_rootLayer->bounds().center();
    for (qint64 n = 1; n <= m_duration; ++n) {
        auto layer = std::make_shared<TextLayer>();
        layer->setContentsScale(2.0);
        layer->setString(QString::number(n));
        layer->setForegroundColor(Qt::white);
        layer->setAlignment(Qt::AlignHCenter);
        layer->setOpacity(1.0);
        layer->setAnchorPoint({0.5, 0.5});
        layer->setContentsGravity(Layer::Gravity::Center);
        layer->setFont(font);
        layer->setBounds(QRectF(0, 0, 120, 120));
        layer->setMasksToBounds(false);
        layer->setPosition(centre);
        // A repeated countdown replaces the layers of the previous one; without the removal they
        // would pile up under the root.
        if (const auto previous = m_numberLayers.value(n))
            previous->removeFromSuperlayer();
        m_numberLayers.insert(n, layer);
        m_rootLayer->addSublayer(layer);
    }
}

void CaptureCountdownLayerController::scheduleNumberAnimations()
{
    const double t0 = Animation::currentMediaTime(*m_environment.clock);
    // The layer's own opacity stays 0. The fade-in's forward fill holds it at 1 until the fade-out
    // takes over.
    m_rootLayer->setOpacity(0);
    m_rootLayer->setHidden(false);

    BasicAnimation fadeIn = opacityAnimation(0, 1, TimingFunction::easeIn(), FillMode::Forwards);
    fadeIn.removedOnCompletion = false;
    fadeIn.beginTime = t0;
    m_rootLayer->addAnimation(fadeIn, QStringLiteral("fadeIn"));

    for (qint64 n = 1; n <= m_duration; ++n) {
        AnimationGroup group;
        group.duration = 1.0;
        // Extends the group's first and last states beyond its own second. A waiting number stays
        // invisible although its layer's opacity is 1, and a finished one does not reappear.
        group.fillMode = FillMode::Both;
        group.removedOnCompletion = false;
        // The highest number comes first: with a duration of 3, number 3 starts at t0 + 1, number
        // 2 at t0 + 2 and number 1 at t0 + 3.
        group.beginTime = t0 + 1.0 + double(m_duration - n);
        auto scale = std::make_unique<BasicAnimation>(QStringLiteral("contentsScale"), 0.1, 1.0);
        scale->timingFunction = TimingFunction::easeIn();
        scale->fillMode = FillMode::Both;
        scale->duration = 0.5;
        group.addAnimation(std::move(scale));
        // Fills backwards only, so it lets go of the opacity after half a second, when the
        // vanishing animation takes over.
        auto appear = std::make_unique<BasicAnimation>(
            opacityAnimation(0, 1, TimingFunction::easeIn(), FillMode::Backwards));
        appear->duration = 0.5;
        group.addAnimation(std::move(appear));
        auto vanish = std::make_unique<BasicAnimation>(
            opacityAnimation(1, 0, TimingFunction::easeOut(), FillMode::Forwards));
        vanish->duration = 0.5;
        // Counted from the start of the group, not from the clock.
        vanish->beginTime = 0.5;
        group.addAnimation(std::move(vanish));
        m_numberLayers.value(n)->addAnimation(group, QStringLiteral("number") + QString::number(n));
    }

    BasicAnimation fadeOut = opacityAnimation(1, 0, TimingFunction::easeIn(), FillMode::Forwards);
    fadeOut.removedOnCompletion = false;
    // The moment number 1's second ends, 4 s after the start for a duration of 3.
    fadeOut.beginTime = Animation::currentMediaTime(*m_environment.clock) + 1.0 + double(m_duration);
    m_rootLayer->addAnimation(fadeOut, QStringLiteral("fadeOut"));
}

void CaptureCountdownLayerController::prepareCountdownSound()
{
    // Read before the sound is made, so the time spent making it does not move the instant the
    // sound is aligned to.
    const HostTime anchor = m_environment.clock->now();
    if (!m_playSounds || !m_environment.makeSound)
        return;
    // Made once and kept for later countdowns; makeSound must return an object, as the result is
    // used without a test.
    if (!m_sound)
        m_sound = m_environment.makeSound(m_environment);
    m_sound->play(m_duration, anchor);
}
