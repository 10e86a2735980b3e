/*
 * Drives a popover and view fades through real widgets, waiting on the event loop where a change
 * takes time. The popover tests share a window with a button and one text field as content; a
 * close handler appends the field's text to a list, so the list shows both how often the handler
 * ran and what the content held at that moment. The placement test needs no widgets and checks
 * plain rectangle arithmetic. The fade tests switch the global duration scale on and must leave it
 * at 0 again, since that scale outlives a test.
 */
#include "UiTestSupport.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ViewAnimator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The window is declared before the button that takes it as parent, and the popover after both, so
// the popover is destroyed while they still exist.
class PopoverTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        button->setGeometry(150, 130, 100, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        popover.setContentView(field);
        // The text is read when the handler runs, not when it is set here, so an entry proves that
        // the content was still there at closing.
        popover.setCloseHandler(&window, [this] { closes << field->text(); });
    }

    void showPopover()
    {
        // The rectangle is in the button's own coordinates; the widget passed with it places it on
        // the screen.
        popover.show(button->rect(), button, Qt::BottomEdge);
        ASSERT_TRUE(popover.isShown());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.frame()));
    }

    QWidget window;
    QPushButton* button = new QPushButton("Custom…", &window);
    Popover popover;
    QLineEdit* field = new QLineEdit;
    QStringList closes;
};

TEST_F(PopoverTest, ClosesOnceForEachShowingHoweverItCloses)
{
    // The closing action is kept as a function so that the same checks follow the key, the mouse
    // and the direct call.
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const QList<Case> cases = {
        {"escape", [&] { QTest::keyClick(popover.frame(), Qt::Key_Escape); }},
        {"a click outside",
         [&] { QTest::mouseClick(popover.frame(), Qt::LeftButton, {}, QPoint(-20, -20)); }},
        {"close()", [&] { popover.close(); }},
    };
    for (const Case& test : cases) {
        // Emptied for every way of closing, so the expected list has exactly one entry, such as
        // "escape".
        closes.clear();
        showPopover();
        EXPECT_TRUE(field->isVisible()) << test.name;
        field->setText(test.name);
        popover.show(button->rect(), button, Qt::BottomEdge); // shown already: nothing
        test.close();
        // The frame may take a moment to disappear, so its visibility is waited for before the
        // state is checked.
        EXPECT_TRUE(waitUntil([&] { return !popover.frame()->isVisible(); })) << test.name;
        EXPECT_FALSE(popover.isShown()) << test.name;
        EXPECT_EQ(closes, QStringList{test.name}) << "the content keeps what was typed";
        popover.close(); // closed already: nothing
        EXPECT_EQ(closes.size(), 1) << test.name;
    }

    // Below the button, centred on it; the content stays the popover's between showings.
    showPopover();
    // QRect::bottom() is the last row inside: a 30 pixel high button at y 130 has its bottom at
    // 159, so the frame has to start at 160.
    const QRect target(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(popover.frame()->y(), target.bottom() + 1);
    // Centres are whole pixels and round down for even widths, which can put the two one pixel
    // apart.
    EXPECT_NEAR(popover.frame()->geometry().center().x(), target.center().x(), 1);
    EXPECT_EQ(field->text(), "close()");

    // One close handler: a new one replaces the old.
    int replaced = 0;
    popover.setCloseHandler(&window, [&] { ++replaced; });
    popover.close();
    EXPECT_EQ(replaced, 1);
    // Still the one entry from the last case: the old handler was not called for this closing.
    EXPECT_EQ(closes.size(), 1);
}

// The popover hangs on a second window here, while its close handler belongs to the fixture's
// window, which lives on and so can still be told.
TEST_F(PopoverTest, AWindowThatGoesAwayClosesItsPopover)
{
    auto* other = new QWidget;
    auto* control = new QPushButton("?", other);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    popover.show(control->rect(), control, Qt::TopEdge);
    ASSERT_TRUE(popover.isShown());
    // Takes the control along as its child. The checks follow without running the event loop, so
    // the popover has to be closed by the time the deletion returns.
    delete other;
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closes.size(), 1);
    // Lets work that is still queued run while the fixture's objects exist.
    drainMainQueue();
}

TEST_F(PopoverTest, LightAppearanceIsOpaqueWhite)
{
    // Set before showing; the second call below, made after closing, has to undo the filled
    // background.
    popover.setLightAppearance(true);
    showPopover();
    EXPECT_TRUE(popover.frame()->autoFillBackground());
    EXPECT_EQ(popover.frame()->palette().color(QPalette::Window), QColor(Qt::white));
    popover.close();
    popover.setLightAppearance(false);
    EXPECT_FALSE(popover.frame()->autoFillBackground());
}

// For the 200 by 100 popover, "below" gives x = 449 - 100 = 349 and y = 300 + 20 = 320. With the
// target at y 750 it would end at 870, past the screen's 800, so it goes above at 750 - 100 = 650.
// With the target at x 0 the centre is 19, and 19 - 100 = -81 is moved to 0.
TEST(Popover, GoesOnThePreferredEdgeOrTheOtherWhenTheScreenHasNoRoom)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Case {
        const char* name;
        QRect target;
        Qt::Edge edge;
        QPoint at;
    };
    const QList<Case> cases = {
        // Centred on the target's centre pixel (449, 309).
        {"below", {400, 300, 100, 20}, Qt::BottomEdge, {349, 320}},
        {"above", {400, 300, 100, 20}, Qt::TopEdge, {349, 200}},
        {"left", {400, 300, 100, 20}, Qt::LeftEdge, {200, 259}},
        {"right", {400, 300, 100, 20}, Qt::RightEdge, {500, 259}},
        {"above, no room: below", {400, 50, 100, 20}, Qt::TopEdge, {349, 70}},
        {"below, no room: above", {400, 750, 100, 20}, Qt::BottomEdge, {349, 650}},
        {"slides along the edge to stay on screen", {0, 300, 40, 20}, Qt::BottomEdge, {0, 320}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Popover::position(test.target, size, test.edge, screen), test.at) << test.name;
}

// Fades run on their own time here (the tests' scale is 0 everywhere else).
class FadeTest : public testing::Test {
protected:
    void SetUp() override
    {
        view->resize(50, 20);
        window.resize(100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Runs after a failed assertion too, so a scale of 1 does not reach the tests that follow.
    void TearDown() override { AnimationContext::setDurationScale(0); }

    QWidget window;
    QWidget* view = new QWidget(&window);
};

TEST_F(FadeTest, WithoutDurationTheViewShowsAndHidesAtOnce)
{
    ASSERT_EQ(AnimationContext::durationScale(), 0);
    // Repeated values check that asking for the state the view already has changes nothing.
    for (bool hidden : {true, true, false, false, true}) {
        ViewAnimator::setHidden(*view, hidden);
        EXPECT_EQ(view->isHidden(), hidden);
        EXPECT_FALSE(ViewAnimator::isFading(*view));
        EXPECT_EQ(view->graphicsEffect(), nullptr);
    }
}

TEST_F(FadeTest, AFadeEndsWhereItWasLastSentAndLeavesNoEffect)
{
    // From here a change takes time, so the end of a fade is waited for and not read at once.
    AnimationContext::setDurationScale(1);
    ViewAnimator::setHidden(*view, true);
    EXPECT_TRUE(ViewAnimator::isFading(*view));
    EXPECT_TRUE(view->isVisible()); // visible until faded
    ASSERT_TRUE(waitUntil([&] { return !ViewAnimator::isFading(*view); }));
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->graphicsEffect(), nullptr);

    // A fade in turned round half way ends hidden; turned round again, shown.
    ViewAnimator::setHidden(*view, false);
    EXPECT_TRUE(view->isVisible()); // shown at once, then brought up
    ViewAnimator::setHidden(*view, true);
    ViewAnimator::setHidden(*view, false);
    // The event loop does not run between these requests, so they all meet an unfinished fade; the
    // last one decides the end.
    ViewAnimator::setHidden(*view, true);
    ASSERT_TRUE(waitUntil([&] { return !ViewAnimator::isFading(*view); }));
    EXPECT_TRUE(view->isHidden());
    ViewAnimator::setHidden(*view, false);
    ViewAnimator::setHidden(*view, true);
    ViewAnimator::setHidden(*view, false);
    ASSERT_TRUE(waitUntil([&] { return !ViewAnimator::isFading(*view); }));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->graphicsEffect(), nullptr);

    // Turning the scale off mid-fade ends it at once.
    ViewAnimator::setHidden(*view, true);
    // The next request is what gets checked: at scale 0 it has to drop the running fade to hidden
    // and show the view directly.
    AnimationContext::setDurationScale(0);
    ViewAnimator::setHidden(*view, false);
    EXPECT_FALSE(ViewAnimator::isFading(*view));
    EXPECT_TRUE(view->isVisible());
}

} // namespace
