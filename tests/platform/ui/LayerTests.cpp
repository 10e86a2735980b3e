/*
 * Checks layers, their animations and what they draw, mostly by asking for a value or a picture at
 * an explicit time, so that nothing has to wait. A local helper builds the opacity animations;
 * tests add them to a layer and compare the presentation value, or sample pixels of a rendered
 * image. Only the view test needs a clock, and it moves that by hand.
 */
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerView.h"
#include "platform/ui/TextLayer.h"
#include "tests/support/ManualHostClock.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

BasicAnimation opacity(double from, double to, double begin, double duration, FillMode fill)
{
    BasicAnimation animation(QStringLiteral("opacity"), from, to);
    animation.beginTime = begin;
    animation.duration = duration;
    animation.fillMode = fill;
    // Kept after its end, so that the fill mode alone decides what later times show. Tests of
    // removal switch this on again.
    animation.removedOnCompletion = false;
    return animation;
}

TEST(TimingFunction, EndsAreFixedAndEaseInStartsSlowerThanEaseOut)
{
    for (const auto& curve :
         {TimingFunction::linear(), TimingFunction::easeIn(), TimingFunction::easeOut()}) {
        EXPECT_EQ(curve.value(0.0), 0.0);
        EXPECT_EQ(curve.value(1.0), 1.0);
        // Input before the start is clamped: a plain linear formula would give -3 here.
        EXPECT_EQ(curve.value(-3.0), 0.0);
    }
    EXPECT_NEAR(TimingFunction::linear().value(0.3), 0.3, 1e-9);
    EXPECT_LT(TimingFunction::easeIn().value(0.3), 0.3);
    EXPECT_GT(TimingFunction::easeOut().value(0.3), 0.3);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().value(0.5), 0.5, 1e-6);
}

TEST(Layer, FillModesDecideWhatShowsOutsideTheActiveTime)
{
    struct Case {
        FillMode fill;
        double before, during, after;
    };
    // Model opacity 0.25; the animation goes 0 → 1 from t = 10 to 12.
    for (const Case& c : {Case{FillMode::Removed, 0.25, 0.5, 0.25}, Case{FillMode::Forwards, 0.25, 0.5, 1.0},
                          Case{FillMode::Backwards, 0.0, 0.5, 0.25}, Case{FillMode::Both, 0.0, 0.5, 1.0}}) {
        Layer layer;
        layer.setOpacity(0.25);
        // Each case gets a new layer, so no animation of the case before can show through.
        layer.addAnimation(opacity(0, 1, 10, 2, c.fill), "a");
        EXPECT_DOUBLE_EQ(layer.presentationValue("opacity", 9), c.before) << int(c.fill);
        // t = 11 is halfway through the two seconds, hence 0.5 whatever the fill mode.
        EXPECT_NEAR(layer.presentationValue("opacity", 11), c.during, 1e-9) << int(c.fill);
        EXPECT_DOUBLE_EQ(layer.presentationValue("opacity", 13), c.after) << int(c.fill);
        EXPECT_DOUBLE_EQ(layer.opacity(), 0.25) << "an animation never changes the model value";
    }
}

TEST(Layer, AnAnimationRemovedOnCompletionLeavesNoTraceAndAReversingOneReturns)
{
    Layer layer;
    layer.setOpacity(0);
    // Reversing doubles the active time: 0 to 0.4 from 5 to 5.1, then back to 0 at 5.2. So 5.05
    // and 5.15 both give 0.2, on the way up and on the way down.
    BasicAnimation flash = opacity(0, 0.4, 5, 0.1, FillMode::Forwards);
    flash.autoreverses = true;
    flash.repeatCount = 1;
    flash.removedOnCompletion = true;
    layer.addAnimation(flash, "flash");
    EXPECT_NEAR(layer.presentationValue("opacity", 5.05), 0.2, 1e-9);
    EXPECT_NEAR(layer.presentationValue("opacity", 5.1), 0.4, 1e-9);
    EXPECT_NEAR(layer.presentationValue("opacity", 5.15), 0.2, 1e-9);
    EXPECT_EQ(layer.presentationValue("opacity", 5.2), 0.0);
    EXPECT_TRUE(layer.isAnimating(5.19));
    // The end is exclusive: at exactly 5.2 the animation is over, and the removal below, given the
    // same time, already takes it.
    EXPECT_FALSE(layer.isAnimating(5.2));
    layer.removeCompletedAnimations(5.2);
    EXPECT_TRUE(layer.animationKeys().isEmpty());
}

TEST(Layer, ANewAnimationUnderAKeyReplacesTheOldAndLaterOnesOverrideEarlier)
{
    Layer layer;
    // Over at t = 1 but filling forwards, so it still holds 1 at t = 5. "out" has no backwards
    // fill and leaves that value alone until t = 10.
    layer.addAnimation(opacity(0, 1, 0, 1, FillMode::Both), "fade");
    layer.addAnimation(opacity(1, 0, 10, 1, FillMode::Forwards), "out");
    EXPECT_EQ(layer.presentationValue("opacity", 5), 1.0) << "the later one does not apply before it begins";
    EXPECT_EQ(layer.presentationValue("opacity", 12), 0.0) << "and overrides once it does";
    // Replacing moves the key to the end of the order rather than keeping its old place. At t = 12
    // both animations only hold their last values, 0 and 0.5, so the order alone decides.
    layer.addAnimation(opacity(0.5, 0.5, 0, 1, FillMode::Both), "fade");
    EXPECT_EQ(layer.animationKeys(), (QStringList{"out", "fade"}));
    EXPECT_EQ(layer.presentationValue("opacity", 12), 0.5) << "the replacement is now the latest";
}

TEST(Layer, AGroupPlaysItsAnimationsOnItsOwnTimeLine)
{
    AnimationGroup group;
    group.beginTime = 100;
    group.duration = 1;
    group.fillMode = FillMode::Both;
    group.removedOnCompletion = false;
    // Begin times inside the group count from the group's start: this one plays from 100 to 100.5,
    // the next from 100.5 to 101. It has no forwards fill, so it gives way once the second begins.
    auto in = std::make_unique<BasicAnimation>(opacity(0, 1, 0, 0.5, FillMode::Backwards));
    auto out = std::make_unique<BasicAnimation>(opacity(1, 0, 0.5, 0.5, FillMode::Forwards));
    group.addAnimation(std::move(in));
    group.addAnimation(std::move(out));
    Layer layer;
    layer.addAnimation(group, "g");
    // At 99 the group's own fill shows its first moment, where "in" is 0; at 102 it holds its
    // last, where "out" has reached 0. 100.25 and 100.75 lie halfway through one animation each.
    const std::vector<std::pair<double, double>> expected{
        {99, 0}, {100.25, 0.5}, {100.5, 1}, {100.75, 0.5}, {102, 0}};
    for (const auto& [time, value] : expected)
        EXPECT_NEAR(layer.presentationValue("opacity", time), value, 1e-9) << time;
}

TEST(Layer, FramesPlaceTheAnchorAndChangesTakeEffectAtOnce)
{
    Layer layer;
    layer.setBounds({0, 0, 190, 190});
    layer.setPosition({320, 240});
    // The position is that of the centre: 320 - 190 / 2 = 225 and 240 - 190 / 2 = 145.
    EXPECT_EQ(layer.frame(), QRectF(225, 145, 190, 190));
    layer.setFrame({0, 0, 640, 480});
    // The other way round, setting the frame moves the position to its centre, 640 / 2 and 480 /
    // 2.
    EXPECT_EQ(layer.position(), QPointF(320, 240));
    EXPECT_TRUE(layer.animationKeys().isEmpty()) << "no implicit animation";
    EXPECT_FALSE(layer.isAnimating(0));
}

TEST(Layer, RenderingDrawsSublayersWithTheirOpacityAtTheGivenTime)
{
    auto root = std::make_shared<Layer>();
    root->setFrame({0, 0, 40, 20});
    root->setBackgroundColor(Qt::black);
    auto overlay = std::make_shared<Layer>();
    // Covers the right half only, so x = 30 samples the overlay and x = 10 the bare root.
    overlay->setFrame({20, 0, 20, 20});
    overlay->setBackgroundColor(Qt::white);
    overlay->addAnimation(opacity(0, 1, 10, 1, FillMode::Both), "in");
    root->addSublayer(overlay);

    EXPECT_EQ(root->renderedImage(9).pixelColor(30, 10), QColor(Qt::black));
    const QColor half = root->renderedImage(10.5).pixelColor(30, 10);
    // White at half opacity over black is about 127.5; the tolerance leaves room for rounding.
    EXPECT_NEAR(half.red(), 128, 2);
    EXPECT_EQ(root->renderedImage(11).pixelColor(30, 10), QColor(Qt::white));
    EXPECT_EQ(root->renderedImage(11).pixelColor(10, 10), QColor(Qt::black));
    overlay->removeFromSuperlayer();
    EXPECT_EQ(root->renderedImage(11).pixelColor(30, 10), QColor(Qt::black));
}

TEST(Layer, ContentsFitTheirGravity)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    auto root = std::make_shared<Layer>();
    root->setFrame({0, 0, 100, 100});
    root->setBackgroundColor(Qt::black);
    root->setContents(wide);
    root->setContentsGravity(Layer::Gravity::ResizeAspect);
    const QImage image = root->renderedImage(0);
    // Keeping its shape, the 200 x 100 image shrinks to 100 x 50 and fills rows 25 to 74. Row 10
    // therefore shows the background until Resize stretches the image over the whole layer.
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::black)) << "letterboxed above";
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red));
    root->setContentsGravity(Layer::Gravity::Resize);
    EXPECT_EQ(root->renderedImage(0).pixelColor(50, 10), QColor(Qt::red));
}

TEST(LayerView, RedrawsFromATimerOnlyWhileAnAnimationWaitsOrPlays)
{
    ManualHostClock clock;
    LayerView view(nullptr, clock);
    view.resize(64, 48);
    view.show();
    EXPECT_EQ(view.rootLayer()->bounds(), QRectF(0, 0, 64, 48));
    EXPECT_FALSE(view.isAnimating());
    // Begin times are in media time, so the pulse has to be placed relative to this clock's
    // present reading.
    const double now = Animation::currentMediaTime(clock);
    BasicAnimation pulse = opacity(1, 0, now + 1, 0.5, FillMode::Removed);
    // The helper turns this off; without it the key would still be there after the pulse ends.
    pulse.removedOnCompletion = true;
    view.rootLayer()->addAnimation(pulse, "pulse");
    EXPECT_TRUE(view.isAnimating()) << "waiting to begin counts";
    // The pulse runs from 1 to 1.5 seconds after now, so 1.6 seconds is just past its end.
    clock.advance(1600ms);
    view.grab(); // a paint, as the timer would cause
    EXPECT_FALSE(view.isAnimating());
    EXPECT_TRUE(view.rootLayer()->animationKeys().isEmpty());
    // A new frame is a change of contents: drawn without the timer.
    view.rootLayer()->setContents(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_FALSE(view.isAnimating());
}

TEST(TextLayer, DrawsItsStringCentred)
{
    TextLayer text;
    text.setFrame({0, 0, 120, 120});
    text.setString("2");
    QFont font;
    font.setPixelSize(120);
    text.setFont(font);
    text.setAlignment(Qt::AlignHCenter);
    const QImage image = text.renderedImage(0);
    int lit = 0;
    // Both start at the opposite edge, so the first lit pixel sets them both.
    int leftmost = 120;
    int rightmost = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.pixelColor(x, y).alpha() > 128) {
                ++lit;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    // Must be checked too: with no pixel lit the middle would be (120 + 0) / 2 = 60, and the check
    // below would pass on an empty image.
    EXPECT_GT(lit, 500);
    // A glyph's ink need not sit exactly in the middle of its advance width, hence the tolerance
    // of 6 pixels.
    EXPECT_NEAR((leftmost + rightmost) / 2.0, 60, 6) << "centred";
}

} // namespace
