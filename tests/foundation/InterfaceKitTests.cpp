/*
 * Checks small interface helpers on real Qt widgets: a segmented control that sends actions by
 * segment, selecting a popup item by the value it carries, tinting an image, a help tip that
 * removes itself, and a view that takes the focus. The receiving objects log what reaches them, so
 * the segment tests can compare target, action and order in one go. Actions are given as slot
 * names, which is why the receivers declare their methods as slots.
 */
#include "foundation/interfacekit/NSViewAcceptingFirstResponder.h"
#include "foundation/interfacekit/SelectItemWithRepresentedObject.h"
#include "foundation/interfacekit/TintedImage.h"
#include "foundation/interfacekit/ZQHelpTipPopover.h"
#include "foundation/interfacekit/ZQNSSegmentedControl.h"
#include "platform/ui/PopUpButton.h"
#include "tests/support/MainQueue.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records which object received which action.
class Receiver : public QObject {
    Q_OBJECT
public:
    // Keeps a reference to the log, so the list must outlive the receiver; the tests declare it
    // first.
    explicit Receiver(QString name, QStringList& log)
        : m_name(std::move(name))
        , m_log(log)
    {}
public slots:
    // Takes the sender while second() takes nothing, so the log also shows that a slot may be
    // declared with or without that argument.
    void first(QObject* sender) { m_log << m_name + ".first" + (sender ? "(control)" : ""); }
    void second() { m_log << m_name + ".second"; }

private:
    QString m_name;
    QStringList& m_log;
};

// Records which segment the control names as selected while it sends.
class SegmentReader : public QObject {
    Q_OBJECT
public:
    QList<int> segments;
public slots:
    // Reads the selection while the action is being sent, the only moment at which a momentary
    // control still has one.
    void readSelection(QObject* sender)
    {
        segments << qobject_cast<ZQNSSegmentedControl*>(sender)->selectedSegment();
    }
};

} // namespace

TEST(ZQNSSegmentedControl, EachSegmentSendsItsOwnActionToItsOwnTargetOrTheControls)
{
    QStringList log;
    ZQNSSegmentedControl control;
    control.setSegmentCount(3);
    auto controlTarget = std::make_unique<Receiver>("control", log);
    auto segmentTarget = std::make_unique<Receiver>("segment", log);
    control.setTarget(controlTarget.get());
    control.setAction("first");
    control.setTarget(segmentTarget.get(), 1);
    control.setAction("second", 1);
    control.setAction("second", 2); // own action, the control's target

    struct Case {
        int segment;
        QString received;
    };
    // Segment 0 has nothing of its own and uses the control's pair, segment 1 has both, and
    // segment 2 mixes its own action with the control's target.
    const Case cases[] = {{0, "control.first(control)"}, {1, "segment.second"}, {2, "control.second"}};
    for (const Case& test : cases) {
        log.clear();
        control.segmentButton(test.segment)->click();
        EXPECT_EQ(control.selectedSegment(), test.segment);
        EXPECT_EQ(log, QStringList{test.received}) << test.segment;
    }
    EXPECT_EQ(control.targetForSegment(0), controlTarget.get());
    EXPECT_EQ(control.actionForSegment(0), "first");

    // A target that goes away is forgotten: the segment falls back to the control's target.
    segmentTarget.reset();
    EXPECT_EQ(control.targetForSegment(1), controlTarget.get());
    log.clear();
    control.segmentButton(1)->click();
    // Only the target was forgotten. The segment keeps its own action, so "second" now arrives at
    // the control's target.
    EXPECT_EQ(log, QStringList{"control.second"});

    // Clearing a segment's own target and action.
    control.setTarget(nullptr, 1);
    // An empty action means none of its own, so the segment goes back to the control's "first".
    control.setAction({}, 2);
    EXPECT_EQ(control.actionForSegment(2), "first");
}

TEST(ZQNSSegmentedControl, FewerSegmentsForgetTheirTargetsActionsAndTags)
{
    QStringList log;
    Receiver receiver("r", log);
    ZQNSSegmentedControl control;
    control.setSegmentCount(3);
    control.setTarget(&receiver, 2);
    control.setAction("second", 2);
    control.setTag(7, 2);
    // Shrinking to two and growing again brings back a blank third segment. The control itself has
    // no target or action here, so the fallbacks are empty as well.
    control.setSegmentCount(2);
    control.setSegmentCount(3);
    EXPECT_EQ(control.targetForSegment(2), nullptr);
    EXPECT_EQ(control.actionForSegment(2), QByteArray());
    EXPECT_EQ(control.tagForSegment(2), 0);
}

TEST(ZQNSSegmentedControl, SelectionByTagAndWhatCountsAsSelected)
{
    ZQNSSegmentedControl control;
    control.setSegmentCount(3);
    for (int segment = 0; segment < 3; ++segment)
        control.setTag(10 + segment, segment);
    // Tagged segments alone select nothing, and -1 is what stands for no selection.
    EXPECT_EQ(control.tagOfSelectedSegment(), -1);
    EXPECT_TRUE(control.selectSegmentWithTag(11));
    EXPECT_EQ(control.selectedSegment(), 1);
    EXPECT_EQ(control.tagOfSelectedSegment(), 11);

    // A missing tag in a select-one control leaves nothing selected.
    EXPECT_FALSE(control.selectSegmentWithTag(99));
    EXPECT_EQ(control.selectedSegment(), -1);
    for (int segment = 0; segment < 3; ++segment)
        EXPECT_FALSE(control.isSelectedForSegment(segment));

    // In a select-any control a segment can be unselected while it is still the last one chosen.
    control.setTrackingMode(ZQNSSegmentedControl::TrackingMode::SelectAny);
    control.setSelected(true, 0);
    control.setSelected(true, 2);
    EXPECT_FALSE(control.selectSegmentWithTag(99));
    EXPECT_EQ(control.selectedSegment(), 2); // a select-any control keeps its selection
    control.setSelected(false, 2);
    EXPECT_TRUE(control.isSelectedForSegment(0));
    // Segment 0 is still selected, yet the answer is -1: the control names the last segment chosen
    // and doesn't fall back to another one that is on.
    EXPECT_EQ(control.selectedSegment(), -1);

    control.setMenuIndicatorShown(true, 1);
    EXPECT_TRUE(control.isMenuIndicatorShown(1));
    EXPECT_FALSE(control.isMenuIndicatorShown(0));
}

TEST(ZQNSSegmentedControl, AMomentaryControlNamesTheClickedSegmentWhileItSendsAndSegmentsDisable)
{
    ZQNSSegmentedControl control;
    control.setSegmentCount(2);
    control.setTrackingMode(ZQNSSegmentedControl::TrackingMode::Momentary);
    SegmentReader reader;
    control.setTarget(&reader);
    control.setAction("readSelection");
    control.setEnabled(false, 0);
    EXPECT_FALSE(control.isEnabledForSegment(0));
    EXPECT_TRUE(control.isEnabledForSegment(1));
    control.segmentButton(0)->click(); // disabled: nothing
    control.setEnabled(true, 0);
    control.segmentButton(1)->click();
    control.segmentButton(0)->click();
    // The click on the disabled segment left no entry; the two after it come in click order, each
    // with its own segment.
    EXPECT_EQ(reader.segments, (QList<int>{1, 0}));
    EXPECT_EQ(control.selectedSegment(), -1); // after the action nothing is selected
}

TEST(SelectItemWithRepresentedObject, SelectsTheFirstItemCarryingTheValueOrNothing)
{
    QComboBox popup;
    popup.addItem("Off");
    popup.addItem("A", "a");
    popup.addItem("B", "b");
    popup.addItem("A again", "a");
    popup.addItem("Number", 2);
    struct Case {
        QVariant value;
        int index;
    };
    // "a" occurs twice and the first match wins. An invalid value selects nothing, even though
    // "Off" is an item without data.
    for (const Case& test : {Case{"a", 1}, Case{"b", 2}, Case{2, 4}, Case{"c", -1}, Case{QVariant(), -1}}) {
        // Starts each case from a selected item, so an expected -1 shows that the selection was
        // really cleared.
        popup.setCurrentIndex(0);
        selectItemWithRepresentedObject(popup, test.value);
        EXPECT_EQ(popup.currentIndex(), test.index) << test.value.toString().toStdString();
    }
}

TEST(SelectItemWithRepresentedObject, SelectsOnATaggedPopUpWithoutSendingItsAction)
{
    platform::PopUpButton popup;
    popup.addItemWithTag("A", 1);
    popup.addItemWithTag("B", 2);
    // Index 1 is the item "B". Its represented value is kept apart from its tag, which still reads
    // 2 after the selection below.
    popup.setItemData(1, "b");
    int actions = 0;
    popup.setAction(nullptr, [&](platform::PopUpButton&) { ++actions; });
    selectItemWithRepresentedObject(popup, "b");
    EXPECT_EQ(popup.selectedTag(), 2);
    selectItemWithRepresentedObject(popup, "none");
    EXPECT_EQ(popup.selectedTag(), std::nullopt);
    // Neither selecting an item nor clearing the selection from code counts as a user's choice.
    EXPECT_EQ(actions, 0);
}

TEST(TintedImage, ColoursExactlyTheOpaquePixels)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, Qt::black);
    // White at half opacity: the tint has to replace the colour and still keep the alpha.
    image.setPixelColor(1, 0, QColor(255, 255, 255, 128));
    const QImage result = tinted(image, Qt::red);
    ASSERT_EQ(result.size(), image.size());
    EXPECT_EQ(result.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(result.pixelColor(1, 0).red(), 255);
    EXPECT_EQ(result.pixelColor(1, 0).green(), 0);
    // A tolerance of one allows for rounding when alpha is multiplied in and out.
    EXPECT_NEAR(result.pixelColor(1, 0).alpha(), 128, 1);
    EXPECT_EQ(result.pixelColor(2, 1).alpha(), 0);
}

TEST(ZQHelpTipPopover, StaysUntilClosedThenGoesAway)
{
    QWidget window;
    auto* button = new QPushButton("?", &window);
    window.show();
    // The sentence has 33 characters with its trailing space, so twelve of them make 396, too many
    // for one line at the maximum width.
    const QString longMessage = QString("A help text that goes on and on. ").repeated(12);
    // The tip isn't owned by the test. QPointer turns null when the object is deleted, which is
    // how its disappearance is noticed.
    const QPointer<ZQHelpTipPopover> tip = ZQHelpTipPopover::displayWithMessage(
        longMessage, button->rect(), button, Qt::TopEdge, NSAppearanceNameAqua);
    drainMainQueue();
    ASSERT_TRUE(tip);
    QWidget* frame = tip->popover();
    ASSERT_TRUE(frame && frame->isVisible());
    QLabel* label = tip->textField();
    EXPECT_EQ(label->text(), longMessage);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_LE(label->width(), ZQHelpTipPopover::MaximumTextWidth);
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height()); // wrapped onto several lines
    EXPECT_TRUE(frame->autoFillBackground());
    // Under the Aqua appearance the tip paints its own white background; the dark one below fills
    // nothing.
    EXPECT_EQ(frame->palette().color(QPalette::Window), QColor(Qt::white));

    frame->hide(); // as when the user clicks elsewhere
    // Polls with a running event loop, so the tip may delete itself some time after its frame was
    // hidden.
    EXPECT_TRUE(waitUntil([&] { return tip.isNull(); }));

    // Under the dark appearance it keeps the platform's background; a view that goes away takes it along.
    auto* other = new QPushButton("?", &window);
    const QPointer<ZQHelpTipPopover> dark = ZQHelpTipPopover::displayWithMessage(
        "Short.", other->rect(), other, Qt::BottomEdge, NSAppearanceNameDarkAqua);
    ASSERT_TRUE(dark);
    EXPECT_FALSE(dark->popover()->autoFillBackground());
    delete other;
    EXPECT_TRUE(waitUntil([&] { return dark.isNull(); }));
}

TEST(NSViewAcceptingFirstResponder, TakesTheFocus)
{
    NSViewAcceptingFirstResponder view;
    EXPECT_TRUE(view.acceptsFirstResponder());
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
}

#include "InterfaceKitTests.moc"
