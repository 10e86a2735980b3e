/*
 * Follows a view controller from an unloaded view to its deletion, using a subclass that writes
 * down each callback it gets. Asking for the view loads it once; after that, a stacked widget
 * switches pages to make it appear and disappear. Part of the telling is queued, so the main queue
 * is drained before the record is compared.
 */
#include "UiTestSupport.h"
#include "platform/ui/ViewController.h"
#include "ui_TestPanelViewController.h"

#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A panel made from its interface file, recording what it is told.
class TestPanelViewController : public ViewController {
public:
    QStringList told;
    Ui::TestPanelViewController ui;

protected:
    void loadView() override
    {
        told << "loadView";
        // Builds the view and fills in the form's control pointers, which the test reads
        // afterwards.
        loadViewFromForm(ui);
    }
    void viewDidLoad() override { told << "viewDidLoad"; }
    void viewWillAppear() override { told << "viewWillAppear"; }
    void viewDidAppear() override { told << "viewDidAppear"; }
};

TEST(ViewController, LoadsItsInterfaceFileOnlyWhenTheViewIsAskedFor)
{
    TestPanelViewController panel;
    EXPECT_FALSE(panel.isViewLoaded());
    EXPECT_EQ(panel.viewIfLoaded(), nullptr);
    QWidget* view = panel.view();
    ASSERT_NE(view, nullptr);
    // The second request gives the same widget, and the record below still has a single load.
    EXPECT_EQ(panel.view(), view);
    EXPECT_EQ(panel.told, (QStringList{"loadView", "viewDidLoad"}));

    // The interface file's controls, with the tags of their items.
    ASSERT_NE(panel.ui.formatPopup, nullptr);
    EXPECT_EQ(panel.ui.formatPopup->count(), 4);
    EXPECT_EQ(panel.ui.formatPopup->itemTagsText(), "0, 1, 2, 3");
    // Tags select the item, not its position or text: tag 2 belongs to "MPEG-4".
    EXPECT_TRUE(panel.ui.formatPopup->selectItemWithTag(2));
    EXPECT_EQ(panel.ui.formatPopup->currentText(), "MPEG-4");
    EXPECT_EQ(panel.ui.bitRateField->maximumFractionDigits(), 2);
    EXPECT_NE(panel.ui.levelSlider, nullptr);
    EXPECT_EQ(panel.ui.tracksCheckbox->text(), "Separate tracks");
}

TEST(ViewController, IsToldEachTimeItsViewAppears)
{
    QStackedWidget window;
    auto panel = std::make_unique<TestPanelViewController>();
    auto other = std::make_unique<ViewController>();
    // The first page added to a QStackedWidget becomes the current one, so the panel's view starts
    // out hidden.
    window.addWidget(other->view());
    window.addWidget(panel->view());
    // Adding the view has loaded it; those entries are dropped to leave the appearances.
    panel->told.clear();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(panel->told.isEmpty()); // not the page on show

    struct Case {
        const char* name;
        std::function<void()> step;
        QStringList told;
    };
    // The cases run in order and start from the page the one before left: "shown again" needs the
    // panel on show, and the last case needs it hidden.
    const QList<Case> cases = {
        {"shown", [&] { window.setCurrentWidget(panel->view()); }, {"viewWillAppear", "viewDidAppear"}},
        {"shown again",
         [&] {
             window.setCurrentWidget(other->view());
             window.setCurrentWidget(panel->view());
         },
         {"viewWillAppear", "viewDidAppear"}},
        {"hidden before it was on show",
         [&] {
             window.setCurrentWidget(other->view());
             window.setCurrentWidget(panel->view());
             // The page is left again before the queue runs, so the appearance is announced but
             // not reported as done.
             window.setCurrentWidget(other->view());
         },
         {"viewWillAppear"}},
        {"its window hidden and shown",
         [&] {
             window.setCurrentWidget(panel->view());
             drainMainQueue();
             // Showing the page is only preparation; the record starts over so that it holds the
             // window's hiding and showing alone.
             panel->told.clear();
             window.hide();
             window.show();
         },
         {"viewWillAppear", "viewDidAppear"}},
    };
    for (const Case& test : cases) {
        panel->told.clear();
        test.step();
        drainMainQueue();
        EXPECT_EQ(panel->told, test.told) << test.name;
    }

    // The view goes with its controller, out of the container that holds it.
    const QPointer<QWidget> view = panel->view();
    // The stacked widget held two pages and the view as its child, yet the controller deletes the
    // view and one page remains.
    panel.reset();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(window.count(), 1);
}

} // namespace
