#include "UiTestSupport.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/NumberField.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"

#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// Counts the actions it receives.
class Receiver : public QObject {
public:
    int received = 0;
    template <typename Control>
    void changed(Control&)
    {
        ++received;
    }
    void popUpChanged(PopUpButton& sender) { changed(sender); }
};

void wheel(QWidget& widget, int steps)
{
    const QPointF at = QRectF(widget.rect()).center();
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, steps * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// Opens the pop-up's list and clicks the item's row there.
void clickItem(PopUpButton& popup, int index)
{
    popup.showPopup();
    ASSERT_TRUE(waitUntil([&] { return popup.view()->isVisible(); }));
    QAbstractItemView* list = popup.view();
    const QRect row = list->visualRect(list->model()->index(index, 0));
    ASSERT_TRUE(row.isValid()) << "row " << index << " is not on show";
    QTest::mouseMove(list->viewport(), row.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
}

class ControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        for (const auto& [title, tag] :
             {std::pair{"Automatic", 0}, {"Bravo", 10}, {"Charlie", 20}, {"Delta", 30}})
            popup->addItemWithTag(title, tag);
        slider->setRange(0, 100);
        slider->setPageStep(10);
        for (QWidget* control : std::initializer_list<QWidget*>{popup, field, slider, checkbox})
            layout->addWidget(control);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    PopUpButton* popup = new PopUpButton(&window);
    NumberField* field = new NumberField(&window);
    Slider* slider = new Slider(Qt::Horizontal, &window);
    CheckBox* checkbox = new CheckBox("Separate tracks", &window);
};

struct InputCase {
    const char* name;
    std::function<void()> input;
    int actions; // what the control sends for it
};

TEST_F(ControlsTest, OnlyTheUsersInputSendsTheAction)
{
    Receiver receiver;
    popup->setAction(&receiver, &Receiver::popUpChanged);
    field->setAction(&receiver, &Receiver::changed<NumberField>);
    slider->setAction(&receiver, &Receiver::changed<Slider>);
    checkbox->setAction(&receiver, &Receiver::changed<CheckBox>);

    const QList<InputCase> cases = {
        {"pop-up: mouse", [&] { clickItem(*popup, 2); }, 1},
        {"pop-up: mouse on the item already selected", [&] { clickItem(*popup, 2); }, 1},
        {"pop-up: arrow key", [&] { QTest::keyClick(popup, Qt::Key_Up); }, 1},
        {"pop-up: wheel", [&] { wheel(*popup, -1); }, 1},
        {"pop-up: typing", [&] { QTest::keyClicks(popup, "D"); }, 1},
        {"pop-up: code selects by tag", [&] { EXPECT_TRUE(popup->selectItemWithTag(20)); }, 0},
        {"pop-up: code selects a tag no item has", [&] { EXPECT_FALSE(popup->selectItemWithTag(99)); }, 0},
        {"pop-up: code selects by index", [&] { popup->selectItemAtIndex(0); }, 0},
        {"pop-up: code rebuilds the items",
         [&] {
             popup->removeAllItems();
             for (int tag : {0, 10, 20, 30})
                 popup->addItemWithTag(QString("Item %1").arg(tag), tag);
             popup->selectItemWithTag(30);
         },
         0},
        {"field: typing", [&] { QTest::keyClicks(field, "12"); }, 2},
        {"field: deleting", [&] { QTest::keyClick(field, Qt::Key_Backspace); }, 1},
        {"field: code sets a number", [&] { field->setDoubleValue(2.5); }, 0},
        {"field: code sets text", [&] { field->setText("7"); }, 0},
        {"slider: arrow key", [&] { QTest::keyClick(slider, Qt::Key_Right); }, 1},
        {"slider: page key", [&] { QTest::keyClick(slider, Qt::Key_PageUp); }, 1},
        {"slider: wheel", [&] { wheel(*slider, 1); }, 1},
        {"slider: click on the groove",
         [&] {
             QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
         },
         1},
        {"slider: code sets the value", [&] { slider->setValue(40); }, 0},
        {"slider: code narrows the range", [&] { slider->setRange(0, 20); }, 0},
        {"checkbox: mouse",
         [&] { QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(5, checkbox->height() / 2)); }, 1},
        {"checkbox: space key", [&] { QTest::keyClick(checkbox, Qt::Key_Space); }, 1},
        {"checkbox: code sets it on", [&] { checkbox->setState(CheckBox::State::On); }, 0},
        {"checkbox: code sets it mixed", [&] { checkbox->setState(CheckBox::State::Mixed); }, 0},
    };
    for (const InputCase& test : cases) {
        receiver.received = 0;
        test.input();
        EXPECT_EQ(receiver.received, test.actions) << test.name;
    }
    EXPECT_EQ(field->text(), "7");
    EXPECT_EQ(slider->value(), 20);
}

// The one action of each control, with the user's input that sends it.
struct ControlCase {
    const char* name;
    std::function<void(Receiver&)> setAction;
    std::function<void()> input;
};

TEST_F(ControlsTest, ANewActionReplacesTheOldOneAndAGoneTargetGetsNothing)
{
    const QList<ControlCase> cases = {
        {"pop-up", [&](Receiver& r) { popup->setAction(&r, &Receiver::popUpChanged); },
         [&] { QTest::keyClick(popup, Qt::Key_Down); }},
        {"field", [&](Receiver& r) { field->setAction(&r, &Receiver::changed<NumberField>); },
         [&] { QTest::keyClicks(field, "1"); }},
        {"slider", [&](Receiver& r) { slider->setAction(&r, &Receiver::changed<Slider>); },
         [&] { QTest::keyClick(slider, Qt::Key_Right); }},
        {"checkbox", [&](Receiver& r) { checkbox->setAction(&r, &Receiver::changed<CheckBox>); },
         [&] { QTest::keyClick(checkbox, Qt::Key_Space); }},
    };
    for (const ControlCase& test : cases) {
        Receiver first;
        auto second = std::make_unique<Receiver>();
        test.setAction(first);
        test.setAction(*second);
        test.input();
        EXPECT_EQ(first.received, 0) << test.name;
        EXPECT_EQ(second->received, 1) << test.name;

        second.reset();
        test.input(); // must not reach the destroyed target
        EXPECT_EQ(first.received, 0) << test.name;
    }

    // An action that refreshes its control in code does not come back to itself.
    int sent = 0;
    slider->setAction(nullptr, [&](Slider& sender) {
        ++sent;
        sender.setValue(sender.value() + 5);
    });
    slider->setValue(0);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(slider->value(), 6);
    slider->clearAction();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(sent, 1);
}

TEST_F(ControlsTest, AHiddenItemCannotBeChosen)
{
    // Items Automatic (0), Bravo (10, hidden), Charlie (20), Delta (30).
    Receiver receiver;
    popup->setAction(&receiver, &Receiver::popUpChanged);
    popup->setItemHidden(1, true);
    ASSERT_TRUE(popup->isItemHidden(1));

    struct Case {
        const char* name;
        int startTag;
        std::function<void()> input;
        int tag;
        int actions;
    };
    const QList<Case> cases = {
        {"arrow down skips it", 0, [&] { QTest::keyClick(popup, Qt::Key_Down); }, 20, 1},
        {"arrow up skips it", 20, [&] { QTest::keyClick(popup, Qt::Key_Up); }, 0, 1},
        {"wheel down skips it", 0, [&] { wheel(*popup, -1); }, 20, 1},
        {"wheel up skips it", 20, [&] { wheel(*popup, 1); }, 0, 1},
        {"typing its title finds nothing", 0, [&] { QTest::keyClicks(popup, "Bravo"); }, 0, 0},
        {"typing passes it for the next match", 0, [&] { QTest::keyClicks(popup, "C"); }, 20, 1},
        {"home from below lands on the first shown", 30, [&] { QTest::keyClick(popup, Qt::Key_Home); }, 0, 1},
        {"the mouse reaches the item below it", 0, [&] { clickItem(*popup, 2); }, 20, 1},
    };
    for (const Case& test : cases) {
        QTest::keyClick(popup->view(), Qt::Key_Escape); // closes a list left open
        popup->view()->keyboardSearch(QString());       // forgets what the case before typed
        ASSERT_TRUE(popup->selectItemWithTag(test.startTag));
        receiver.received = 0;
        test.input();
        EXPECT_EQ(popup->selectedTag(), test.tag) << test.name;
        EXPECT_EQ(receiver.received, test.actions) << test.name;
    }

    // In the open list no point of the rows is the hidden item's.
    popup->showPopup();
    ASSERT_TRUE(waitUntil([&] { return popup->view()->isVisible(); }));
    QAbstractItemView* list = popup->view();
    EXPECT_FALSE(list->visualRect(list->model()->index(1, 0)).isValid());
    for (int y = 0; y < list->viewport()->height(); ++y)
        EXPECT_NE(list->indexAt(QPoint(5, y)).row(), 1) << "y " << y;
    popup->hidePopup();

    // Code can still select it, and showing it again lets the user choose it.
    EXPECT_TRUE(popup->selectItemWithTag(10));
    EXPECT_EQ(popup->selectedTag(), 10);
    popup->setItemHidden(1, false);
    ASSERT_TRUE(popup->selectItemWithTag(0));
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(popup->selectedTag(), 10);
}

TEST_F(ControlsTest, PopUpTagsAndTheMixedStateOfTheCheckbox)
{
    popup->addItemWithTag("Untagged", 0);
    popup->setItemTag(4, -1);
    EXPECT_EQ(popup->indexOfItemWithTag(-1), 4);
    EXPECT_EQ(popup->indexOfItemWithTag(99), -1);
    EXPECT_EQ(popup->itemTagsText(), "0, 10, 20, 30, -1");
    popup->setItemTags("5, 6");
    EXPECT_EQ(popup->itemTagsText(), "5, 6, 20, 30, -1");
    popup->setItemTags("5, x"); // no list: nothing changes
    EXPECT_EQ(popup->itemTag(1), 6);
    popup->setCurrentIndex(-1);
    EXPECT_EQ(popup->selectedTag(), std::nullopt);
    EXPECT_FALSE(popup->selectItemWithTag(42));
    EXPECT_EQ(popup->currentIndex(), -1); // a missing tag leaves the selection as it was

    // Only code sets the mixed state; a click goes on, then off, never mixed.
    using State = CheckBox::State;
    struct Case {
        State from;
        State afterClick;
    };
    for (const Case& test :
         {Case{State::Off, State::On}, Case{State::On, State::Off}, Case{State::Mixed, State::On}}) {
        checkbox->setState(test.from);
        EXPECT_EQ(checkbox->state(), test.from);
        QTest::keyClick(checkbox, Qt::Key_Space);
        EXPECT_EQ(checkbox->state(), test.afterClick) << int(test.from);
    }
}

} // namespace
