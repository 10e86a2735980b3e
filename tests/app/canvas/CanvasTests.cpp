// The session window's canvas and toolbar views, drawn offscreen and checked by pixel, and the
// countdown's layers checked at instants of a manual clock.
#include "app/canvas/CanvasBackgroundView.h"
#include "app/canvas/CanvasLayerManager.h"
#include "app/canvas/CanvasView.h"
#include "app/session/AudioLevelIndicator.h"
#include "app/session/ToolbarStatusView.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayer.h"
#include "tests/support/MainQueue.h"
#include "tests/support/ManualHostClock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

const QColor green = QColor::fromRgbF(0.31f, 1.0f, 0.0f);
const QColor yellow = QColor::fromRgbF(0.9f, 0.75f, 0.15f);
const QColor grey = QColor::fromRgbF(0.45f, 0.45f, 0.45f);
const QColor red = QColor::fromRgbF(1.0f, 0.231f, 0.188f);

// RGB32 has no alpha of its own, so pixel() gives opaque values that compare equal to
// QColor::rgb().
QImage render(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The colour of each of the ten squares of row k.
QList<QRgb> meterRow(const QImage& image, int rowTop)
{
    // Squares repeat every 7 points. The samples at x = 2, 9 and so on to 65, two points below the
    // row's top, fall inside the squares and clear of their edges.
    QList<QRgb> row;
    for (int j = 0; j < 10; ++j)
        row.append(image.pixel(j * 7 + 2, rowTop + 2));
    return row;
}

// The row a meter should show with this many squares lit: the first seven are green, the next two
// yellow and the last red, with grey for the unlit. For 8 that gives seven green, one yellow and
// two grey.
QList<QRgb> litUpTo(int lit)
{
    QList<QRgb> row;
    for (int j = 0; j < 10; ++j)
        row.append((j >= lit ? grey : j < 7 ? green : j < 9 ? yellow : red).rgb());
    return row;
}

TEST(AudioLevelIndicator, LightsSquaresByTheirThresholds)
{
    struct Case {
        float level;
        int lit;
    };
    // The levels come in pairs around a threshold to show that reaching it is enough: -18.5 lights
    // six squares and -18 seven, -6.1 eight and -6 nine. Only 0 lights the red one.
    for (const Case& c : {Case{-60, 0}, Case{-54, 1}, Case{-18.5f, 6}, Case{-18, 7}, Case{-12, 8},
                          Case{-6.1f, 8}, Case{-6, 9}, Case{-0.1f, 9}, Case{0, 10}}) {
        AudioLevelIndicator meter;
        meter.resize(70, 40);
        meter.setChannelLevels({c.level, -100});
        const QImage image = render(meter);
        EXPECT_EQ(meterRow(image, 14), litUpTo(c.lit)) << c.level;
        EXPECT_EQ(meterRow(image, 21), litUpTo(0)) << "the second channel is silent";
    }
}

TEST(AudioLevelIndicator, StartsFullyLitAndCentresItsRows)
{
    AudioLevelIndicator meter;
    meter.resize(70, 40);
    // Until levels are set the meter holds two channels at 0, the full level, so both rows are
    // lit.
    EXPECT_EQ(meter.channelLevels(), (QList<float>{0, 0}));
    const QImage image = render(meter);
    EXPECT_EQ(meterRow(image, 14), litUpTo(10));
    EXPECT_EQ(meterRow(image, 21), litUpTo(10));
    // Rows are 4 points high: nothing drawn just above, between or below them.
    for (const int y : {13, 18, 20, 25})
        EXPECT_NE(image.pixel(2, y), green.rgb()) << y;
    // Rows are 4 high with 3 between them. One row in 40 leaves (40 - 4) / 2 = 18 above it; two
    // rows take 11, and (40 - 11) / 2 = 14.5 is cut to 14.
    EXPECT_EQ(AudioLevelIndicator::firstRowTop(1, 40), 18);
    EXPECT_EQ(AudioLevelIndicator::firstRowTop(2, 40), 14);
    meter.setChannelLevels({});
    EXPECT_NE(render(meter).pixel(2, 16), green.rgb()) << "no channels, nothing drawn";
}

// Reads the red channel alone, which gives the shade as long as the colour is neutral.
int greyLevel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).red();
}

TEST(ToolbarStatusView, DrawsTheRoundedBoxAndTheSlimBand)
{
    ToolbarStatusView view;
    view.resize(200, 40);
    // Leaves unpainted pixels transparent in the grab. Without it the widget's background would
    // fill them and the alpha checks on the corners and the clipped row would fail.
    view.setAttribute(Qt::WA_TranslucentBackground);
    QImage box = view.grab().toImage();
    // Inner gradient: 0.294 at the top to 0.26 at the bottom.
    EXPECT_NEAR(greyLevel(box, 100, 2), 0.294 * 255, 3);
    // The samples lie a little inside the ends of the gradient. Its ends are about 75 and 66, so a
    // tolerance of 3 allows for that and still tells top from bottom.
    EXPECT_NEAR(greyLevel(box, 100, 37), 0.26 * 255, 3);
    // An antialiased corner may be partly covered, so the test asks for less than half opacity and
    // not for none.
    EXPECT_LT(box.pixelColor(0, 0).alpha(), 128) << "rounded corner";
    // The one-point border shows the outer gradient: 0.172 at the top to 0.201 at the bottom.
    EXPECT_NEAR(greyLevel(box, 100, 0), 0.172 * 255, 4);
    EXPECT_NEAR(greyLevel(box, 100, 39), 0.201 * 255, 4);

    view.setUsingSlimToolbar(true);
    box = view.grab().toImage();
    // In slim form the gradient that was the box's border fills the whole band, so it is now found
    // in the rows where the inner gradient was.
    EXPECT_NEAR(greyLevel(box, 100, 1), 0.172 * 255, 3);
    EXPECT_NEAR(greyLevel(box, 100, 37), 0.201 * 255, 3);
    EXPECT_EQ(box.pixelColor(100, 39).alpha(), 0) << "the bottom row is clipped";
    EXPECT_EQ(box.pixelColor(0, 0).alpha(), 255) << "square corners";
    // The side lines: black at half opacity over the band.
    EXPECT_NEAR(greyLevel(box, 0, 20), greyLevel(box, 100, 20) / 2, 3);
    EXPECT_NEAR(greyLevel(box, 199, 20), greyLevel(box, 100, 20) / 2, 3);
}

TEST(CanvasBackgroundView, TilesItsPatternAndDrawsNothingWithoutOne)
{
    CanvasBackgroundView view;
    view.resize(40, 40);
    view.setAttribute(Qt::WA_TranslucentBackground);
    // An empty image stands for no pattern; the grab must then stay transparent.
    view.setPattern({});
    EXPECT_EQ(view.grab().toImage().pixelColor(30, 30).alpha(), 0);
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(Qt::darkGray);
    tile.setPixelColor(0, 0, Qt::white);
    view.setPattern(tile);
    const QImage image = view.grab().toImage();
    // With 16-point tiles laid from the origin, (16, 16) is the white first pixel of the next tile
    // and (30, 30) is pixel (14, 14) of that tile, which is grey.
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::white)) << "repeated";
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::darkGray));
}

// A manager on a manual clock and timer, with defaults of the test's own.
struct CanvasFixture : testing::Test {
    // The path can be taken from the folder here because it is declared, and so built, before the
    // defaults.
    CanvasFixture()
        : defaults(std::make_shared<UserDefaults>(folder.filePath("defaults.conf")))
    {}

    // The clock is handed over by pointer. It is a member of the fixture, so it outlives the views
    // and controllers that the tests keep as locals.
    CaptureCountdownLayerController::Environment environment()
    {
        CaptureCountdownLayerController::Environment environment;
        environment.clock = &clock;
        environment.timer = &clock;
        return environment;
    }

    // Plain red, to stand out from the blue picture it is laid over.
    QImage bezel()
    {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }

    // The manual clock's time in the seconds that presentationValue takes, so tests can ask for a
    // layer's look at any instant without advancing the clock.
    double now() const { return Animation::currentMediaTime(clock); }

    QTemporaryDir folder;
    std::shared_ptr<UserDefaults> defaults;
    ManualHostClock clock;
};

using CanvasLayers = CanvasFixture;

TEST_F(CanvasLayers, TheTreeHoldsThePictureAndItsOverlaysInOrder)
{
    CanvasLayerManager manager(*defaults, environment(), bezel());
    // The overlays hang from the picture's layer and not from the root. They stay in the tree
    // while idle, the flash and the bezel at zero opacity and the countdown hidden, so showing one
    // doesn't change the order.
    ASSERT_EQ(manager.rootLayer()->sublayers().size(), 1u);
    EXPECT_EQ(manager.rootLayer()->sublayers()[0], manager.previewLayer());
    const auto& overlays = manager.previewLayer()->sublayers();
    ASSERT_EQ(overlays.size(), 3u);
    EXPECT_EQ(overlays[0], manager.countdownController().rootLayer());
    EXPECT_EQ(overlays[1], manager.flashLayer());
    EXPECT_EQ(overlays[2], manager.pausedLayer());
    EXPECT_EQ(manager.flashLayer()->opacity(), 0.0);
    EXPECT_EQ(manager.pausedLayer()->opacity(), 0.0);
    EXPECT_TRUE(manager.countdownController().rootLayer()->isHidden());
}

TEST_F(CanvasLayers, ResizingCentresTheBezelAndKeepsTheOverlaysOverThePicture)
{
    CanvasView view(*defaults, environment());
    auto& manager = view.layerManager();
    // This view is made without a bezel of the test's own, so the red image is put on the layer
    // directly and made visible.
    manager.pausedLayer()->setContents(bezel());
    manager.pausedLayer()->setOpacity(1.0);
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    manager.showFrame(frame);
    view.show();
    // The first size fits the 640 by 480 picture exactly. The second is wider than 4:3, which
    // moves the centre and leaves bars at the sides.
    for (const QSize size : {QSize(640, 480), QSize(900, 500)}) {
        view.resize(size);
        QCoreApplication::processEvents();
        const QRectF whole(QPointF(0, 0), size);
        EXPECT_EQ(manager.previewLayer()->frame(), whole);
        EXPECT_EQ(manager.flashLayer()->frame(), whole);
        EXPECT_EQ(manager.countdownController().rootLayer()->frame(), whole);
        EXPECT_EQ(manager.pausedLayer()->frame().size(), QSizeF(190, 190));
        EXPECT_EQ(manager.pausedLayer()->position(), whole.center());
        EXPECT_TRUE(manager.pausedLayer()->animationKeys().isEmpty()) << "moved without animation";
        const QImage image = render(view);
        const QPoint centre = whole.center().toPoint();
        EXPECT_EQ(image.pixelColor(centre), QColor(Qt::red)) << size.width();
        // The bezel is 190 wide and so reaches 95 from the centre; 96 to the right must show the
        // picture again.
        EXPECT_EQ(image.pixelColor(centre + QPoint(96, 0)), QColor(Qt::blue)) << "just outside the bezel";
    }
    // At 500 high the picture is about 667 wide, which leaves a bar of about 117 on either side in
    // 900, so x = 5 lies in the left one.
    EXPECT_EQ(render(view).pixelColor(5, 250), QColor(Qt::black)) << "the 4:3 picture is pillarboxed";
}

TEST_F(CanvasLayers, ShowingTheBezelKeepsTheOneTheManagerWasMadeWith)
{
    CanvasLayerManager manager(*defaults, environment(), bezel());
    // Showing and hiding change the layer's opacity and leave its contents alone, so the red image
    // must still be there.
    manager.setPausedBezelVisible(true);
    EXPECT_EQ(manager.pausedLayer()->opacity(), 1.0);
    EXPECT_EQ(manager.pausedLayer()->contents().pixelColor(0, 0), QColor(Qt::red));
    manager.setPausedBezelVisible(false);
    EXPECT_EQ(manager.pausedLayer()->opacity(), 0.0);
}

TEST_F(CanvasLayers, TwoFlashesInQuickSuccessionGiveOne)
{
    CanvasLayerManager manager(*defaults, environment(), bezel());
    const double start = now();
    manager.flash();
    // The samples in this test lie on a straight fall: 0.4 after 0.1 s, 0.2 after 0.15 s and
    // nothing after 0.2 s.
    EXPECT_NEAR(manager.flashLayer()->presentationValue("opacity", start + 0.1), 0.4, 1e-9);
    // The first flash has 150 ms left here, so the second one meets it running.
    clock.advance(50ms);
    manager.flash();
    // The new animation takes the place of the old one under the same key. The values below are
    // measured from the second start, which shows that the fade begins again and does not carry on
    // from the first.
    EXPECT_EQ(manager.flashLayer()->animationKeys(), QStringList{"flash"});
    const double second = now();
    EXPECT_NEAR(manager.flashLayer()->presentationValue("opacity", second + 0.1), 0.4, 1e-9);
    EXPECT_NEAR(manager.flashLayer()->presentationValue("opacity", second + 0.15), 0.2, 1e-9);
    EXPECT_EQ(manager.flashLayer()->presentationValue("opacity", second + 0.2), 0.0) << "leaves no trace";
}

using Countdown = CanvasFixture;

// Here n is the number on screen, not a position in a list: 3 is the first to appear.
double numberOpacity(CaptureCountdownLayerController& countdown, qint64 n, double time)
{
    return countdown.numberLayers().value(n)->presentationValue("opacity", time);
}

TEST_F(Countdown, ShowsEachNumberForItsSecondAndFadesTheOverlay)
{
    CaptureCountdownLayerController countdown(*defaults, environment());
    countdown.setPlaySounds(false);
    // Set before the start because the numbers are centred in it, at (320, 240).
    countdown.rootLayer()->setFrame({0, 0, 640, 480});
    ASSERT_EQ(countdown.duration(), 3);
    const double t0 = now();
    bool completed = false;
    int completions = 0;
    const quint64 due = countdown.startCountdown([&](bool ok) {
        completed = ok;
        ++completions;
    });
    // The end is given in host nanoseconds: one second of lead, three seconds of numbers and half
    // a second after the last, in which the overlay fades out.
    EXPECT_EQ(due, quint64(clock.now().nanoseconds()) + 4'500'000'000ull);
    EXPECT_TRUE(countdown.isRunning());
    EXPECT_FALSE(countdown.rootLayer()->isHidden());
    ASSERT_EQ(countdown.numberLayers().size(), 3);
    for (const auto& layer : countdown.numberLayers()) {
        EXPECT_EQ(layer->position(), QPointF(320, 240));
        EXPECT_EQ(layer->bounds().size(), QSizeF(120, 120));
    }
    EXPECT_EQ(countdown.numberLayers().value(2)->string(), "2");

    // "3" from 1 s, "2" from 2 s, "1" from 3 s; each fully shown half a second in and gone at its end.
    for (const auto& [n, shown] : std::vector<std::pair<qint64, double>>{{3, 1.0}, {2, 2.0}, {1, 3.0}}) {
        EXPECT_EQ(numberOpacity(countdown, n, t0 + shown - 0.01), 0.0) << n;
        EXPECT_NEAR(numberOpacity(countdown, n, t0 + shown + 0.5), 1.0, 1e-6) << n;
        EXPECT_EQ(numberOpacity(countdown, n, t0 + shown + 1.0), 0.0) << n;
        // A number grows from a tenth of its size to full size in its first 0.7 s, by which time
        // it has been opaque for a while.
        EXPECT_NEAR(countdown.numberLayers().value(n)->presentationValue("contentsScale", t0 + shown), 0.1,
                    1e-9);
        EXPECT_NEAR(countdown.numberLayers().value(n)->presentationValue("contentsScale", t0 + shown + 0.7),
                    1.0, 1e-9);
    }
    // The overlay fades in over a quarter second and out from 4 s.
    const auto overlay = [&](double at) {
        return countdown.rootLayer()->presentationValue("opacity", t0 + at);
    };
    EXPECT_EQ(overlay(0), 0.0);
    EXPECT_NEAR(overlay(0.26), 1.0, 1e-9);
    EXPECT_NEAR(overlay(3.99), 1.0, 1e-9);
    EXPECT_GT(overlay(4.1), 0.0);
    EXPECT_NEAR(overlay(4.26), 0.0, 1e-9);
    EXPECT_EQ(overlay(60), 0.0) << "kept after it completes";

    // One millisecond short of the end. Draining the queue would bring out a completion that had
    // come too early.
    clock.advance(4499ms);
    drainMainQueue();
    EXPECT_EQ(completions, 0);
    clock.advance(1ms);
    // The completion arrives through the main queue and not within advance, so the test has to
    // wait for it.
    EXPECT_TRUE(waitUntil([&] { return completions == 1; }));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(countdown.isRunning());
}

TEST_F(Countdown, AStartWhileOneRunsIsRefusedAndASecondRunReplacesTheLayers)
{
    CaptureCountdownLayerController countdown(*defaults, environment());
    countdown.setPlaySounds(false);
    int first = 0;
    int refused = 0;
    ASSERT_NE(countdown.startCountdown([&](bool) { ++first; }), 0u);
    // A copy taken before the second run, so it still lists the old layers once the controller has
    // replaced its own.
    const auto firstLayers = countdown.numberLayers();
    clock.advance(2s);
    // Zero means refused. The refused caller's completion is dropped, not put off: it has still
    // not been called when the first run is over.
    EXPECT_EQ(countdown.startCountdown([&](bool) { ++refused; }), 0u);
    EXPECT_EQ(countdown.numberLayers(), firstLayers) << "changes nothing";
    // With the 2 s before, this makes 5 s, past the first run's end at 4.5 s, so the controller is
    // free to start again.
    clock.advance(3s);
    EXPECT_TRUE(waitUntil([&] { return first == 1; }));
    drainMainQueue();
    EXPECT_EQ(refused, 0);

    int second = 0;
    ASSERT_NE(countdown.startCountdown([&](bool) { ++second; }), 0u);
    EXPECT_EQ(countdown.rootLayer()->sublayers().size(), 3u) << "only the new numbers are in the tree";
    for (const auto& old : firstLayers)
        EXPECT_EQ(old->superlayer(), nullptr);
    clock.advance(4500ms);
    EXPECT_TRUE(waitUntil([&] { return second == 1; }));
}

// The flag is declared outside the inner scope so that a late completion could still set it and be
// noticed.
TEST_F(Countdown, AControllerThatIsGoneNeverCompletes)
{
    bool completed = false;
    {
        CaptureCountdownLayerController countdown(*defaults, environment());
        countdown.setPlaySounds(false);
        countdown.startCountdown([&](bool) { completed = true; });
    } // the canvas closed mid-countdown; the scheduled end still holds its action
    // Far beyond the 4.5 s of a default run, so the scheduled end fires with its controller
    // already destroyed.
    clock.advance(10s);
    drainMainQueue();
    EXPECT_FALSE(completed);
}

TEST_F(Countdown, TheStoredLengthIsBoundedWhereItIsRead)
{
    // A missing, zero or negative value gives the default of 3, and anything above 60 gives 60.
    // The pairs 0 and 1, and 60 and 61, sit on the two limits.
    for (const auto& [stored, expected] : std::vector<std::pair<QVariant, qint64>>{
             {QVariant(), 3}, {0, 3}, {-5, 3}, {1, 1}, {7, 7}, {60, 60}, {61, 60}, {2000000000, 60}}) {
        defaults->setValue("countdownSeconds", stored);
        CaptureCountdownLayerController countdown(*defaults, environment());
        EXPECT_EQ(countdown.duration(), expected) << stored.toString().toStdString();
    }
    // The bound must also hold for the layers that a start builds, as there is one for each
    // second: 60 here and not two thousand million.
    defaults->setValue("countdownSeconds", 2000000000);
    CaptureCountdownLayerController countdown(*defaults, environment());
    countdown.setPlaySounds(false);
    countdown.startCountdown({});
    EXPECT_EQ(countdown.numberLayers().size(), 60);
}

} // namespace

// Sizes are told in device pixels, and an empty size means that the view is off screen. The resize
// before the first showing is not told, so the first value heard is the shown size and the last is
// the empty one from hiding.
TEST_F(CanvasLayers, TheViewSaysItsSizeOnlyWhileOnScreen)
{
    CanvasView view(*defaults, environment());
    QList<QSize> told;
    QObject::connect(&view, &CanvasView::shownSizeChanged, [&](const QSize& size) { told << size; });
    view.resize(400, 300);
    EXPECT_TRUE(view.shownSize().isEmpty()) << "not shown yet";
    view.show();
    QCoreApplication::processEvents();
    // At a pixel ratio of 2, for instance, 400 by 300 becomes 800 by 600.
    const QSize shown = (QSizeF(400, 300) * view.devicePixelRatioF()).toSize();
    EXPECT_EQ(view.shownSize(), shown);
    view.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.shownSize(), (QSizeF(500, 300) * view.devicePixelRatioF()).toSize());
    view.hide();
    EXPECT_TRUE(view.shownSize().isEmpty());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first(), shown);
    EXPECT_TRUE(told.last().isEmpty());
}
