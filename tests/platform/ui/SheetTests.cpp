/*
 * Runs panels, alerts and error sheets over a shared window and checks the codes they answer with.
 * An alert is handed to the standard presenter, its panel is looked up among the visible widgets,
 * and a click or key ends it; the handler then appends the code to a list. As panels are found by
 * type, a test that opens several in turn waits for one to go before it opens the next. The alert
 * texts carry markup so that the same alert also serves the plain text checks.
 */
#include "UiTestSupport.h"
#include "platform/ui/AlertPanel.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ErrorPresenter.h"
#include "platform/ui/ModalResponse.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;
using namespace uitest;

namespace {

// Collects the codes a sheet ends with, in order, so that a second answer shows as an extra entry.
struct Answers {
    QList<int> codes;
    std::function<void(int)> handler()
    {
        // The handler keeps a pointer to this object, which has to stay in place until the sheet
        // has ended.
        return [this](int code) { codes.append(code); };
    }
};

class SheetTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Shows the alert through the standard presenter and gives its panel.
    AlertPanel* begin(const Alert& alert)
    {
        // Returns null when no panel came up, and callers assert on that. The panel is made the
        // active window because key presses and shortcuts depend on it.
        AlertPresenter::standard().beginSheetModal(alert, &window, answers.handler());
        EXPECT_TRUE(waitUntil([] { return visible<AlertPanel>() != nullptr; }));
        AlertPanel* panel = visible<AlertPanel>();
        if (panel) {
            panel->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
        }
        return panel;
    }

    // Three buttons give every position an answer, and the third has its own shortcut. The tags in
    // both texts would vanish from view if a label read them as rich text.
    Alert keepRecordingAlert()
    {
        Alert alert;
        alert.setMessageText("<b>Keep</b> \u201cmovie.mov\u201d?");
        alert.setInformativeText("<i>not</i> saved");
        alert.addButton("Save");
        alert.addButton("Cancel");
        alert.addButton("Delete", QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        return alert;
    }

    QWidget window;
    Answers answers;
};

TEST_F(SheetTest, PanelIsModalForItsWindowAndEndsOnceWithItsCode)
{
    Panel panel;
    Answers ended;
    panel.beginSheet(&window, ended.handler());
    EXPECT_EQ(panel.sheetParent(), &window);
    EXPECT_EQ(panel.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(panel.isVisible());
    panel.endSheet(ModalResponse::OK);
    // The sheet has already ended, so this second code must not reach the handler.
    panel.endSheet(ModalResponse::Cancel);
    EXPECT_EQ(ended.codes, QList<int>{ModalResponse::OK});
    EXPECT_EQ(panel.sheetParent(), nullptr);
    EXPECT_FALSE(panel.isVisible());

    // An ended panel can be used again, and rejecting it counts as Cancel; the list keeps the OK
    // from the first round.
    panel.beginSheet(&window, ended.handler());
    panel.reject(); // Escape or the window's close button
    EXPECT_EQ(ended.codes, (QList<int>{ModalResponse::OK, ModalResponse::Cancel}));
}

TEST_F(SheetTest, AlertButtonsAnswerInTheOrderTheyWereAdded)
{
    // A new panel for each button; the codes count up from 1000, so the button at index 2 answers
    // 1002.
    for (int index = 0; index < 3; ++index) {
        AlertPanel* panel = begin(keepRecordingAlert());
        ASSERT_TRUE(panel);
        ASSERT_EQ(panel->buttons().size(), 3);
        EXPECT_TRUE(panel->buttons()[0]->isDefault());
        panel->buttons()[index]->click();
        EXPECT_TRUE(waitUntil([] { return visible<AlertPanel>() == nullptr; }));
    }
    EXPECT_EQ(answers.codes, (QList<int>{1000, 1001, 1002}));
}

// A title is shown as written: Qt would take a lone "&" for a mnemonic mark and drop it.
TEST_F(SheetTest, AlertButtonTitlesKeepTheirAmpersand)
{
    Alert alert;
    alert.setMessageText("Update");
    alert.addButton("Install & Relaunch");
    AlertPanel* panel = begin(alert);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->buttons().size(), 1);
    // QAction::iconText removes mnemonic marks: "Install && Relaunch" comes out with one
    // ampersand, while a lone one would be lost. The comparison therefore tests what is seen, not
    // how the title is stored.
    EXPECT_EQ(QAction(panel->buttons()[0]->text()).iconText(), "Install & Relaunch");
    panel->buttons()[0]->click();
    EXPECT_TRUE(waitUntil([] { return visible<AlertPanel>() == nullptr; }));
}

// Return goes to the first button, Escape to the second, and the shortcut given with the title to
// the third.
TEST_F(SheetTest, AlertKeysReachTheirButtons)
{
    struct Case {
        QKeySequence keys;
        int expected;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Backspace), ModalResponse::AlertThirdButton},
        {QKeySequence(Qt::Key_Escape), ModalResponse::AlertSecondButton},
        {QKeySequence(Qt::Key_Return), ModalResponse::AlertFirstButton},
    };
    for (const Case& c : cases) {
        // The fixture's list is shared by the rounds, so it is emptied for the wait to mean a new
        // answer.
        answers.codes.clear();
        AlertPanel* panel = begin(keepRecordingAlert());
        ASSERT_TRUE(panel);
        QTest::keySequence(panel, c.keys);
        EXPECT_TRUE(waitUntil([&] { return !answers.codes.isEmpty(); })) << qPrintable(c.keys.toString());
        EXPECT_EQ(answers.codes, QList<int>{c.expected}) << qPrintable(c.keys.toString());
    }
}

TEST_F(SheetTest, AlertTextsArePlainText)
{
    AlertPanel* panel = begin(keepRecordingAlert());
    ASSERT_TRUE(panel);
    // The labels are found by object name, so renaming them in the panel breaks this test.
    for (const char* name : {"messageText", "informativeText"}) {
        auto* label = panel->findChild<QLabel*>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_EQ(panel->findChild<QLabel*>("messageText")->text(), "<b>Keep</b> \u201cmovie.mov\u201d?");
    // Ends the sheet so that it does not stay open over the window.
    panel->buttons()[1]->click();
}

TEST_F(SheetTest, ErrorSheetShowsDescriptionReasonAndSuggestion)
{
    // The description becomes the message; reason and suggestion are joined by an empty line into
    // the informative text. An error without buttons of its own gets a single "OK".
    const Error error("TestDomain", 3,
                      {{LocalizedDescriptionKey, "The movie <b>x</b> could not be written."},
                       {LocalizedFailureReasonErrorKey, "The disk is full."},
                       {LocalizedRecoverySuggestionErrorKey, "Free some space."}});
    const Alert alert = ErrorPresenter::alertForError(error);
    EXPECT_EQ(alert.messageText(), "The movie <b>x</b> could not be written.");
    EXPECT_EQ(alert.informativeText(), "The disk is full.\n\nFree some space.");
    ASSERT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.buttons()[0].title, "OK");

    ErrorPresenter::standard().presentError(error, &window);
    ASSERT_TRUE(waitUntil([] { return visible<AlertPanel>() != nullptr; }));
    AlertPanel* panel = visible<AlertPanel>();
    EXPECT_EQ(panel->findChild<QLabel*>("informativeText")->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->buttons()[0]->click();
    EXPECT_TRUE(waitUntil([] { return visible<AlertPanel>() == nullptr; }));
}

TEST_F(SheetTest, TheSuppressionCheckBoxComesBackWithTheAnswer)
{
    Alert alert = keepRecordingAlert();
    alert.setShowsSuppressionButton(true);
    QList<std::pair<int, bool>> results;
    // The same button is clicked both times, so the code stays 1001 and the flag alone follows the
    // box.
    for (const bool ticked : {false, true}) {
        AlertPresenter::standard().beginSheetModalWithSuppression(alert, &window,
                                                                  [&](int code, bool suppressed) {
                                                                      results.append({code, suppressed});
                                                                  });
        ASSERT_TRUE(waitUntil([] { return visible<AlertPanel>() != nullptr; }));
        auto* box = visible<AlertPanel>()->findChild<QCheckBox*>("suppressionButton");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Do not show this message again");
        box->setChecked(ticked);
        visible<AlertPanel>()->buttons()[1]->click();
        ASSERT_TRUE(waitUntil([] { return visible<AlertPanel>() == nullptr; }));
    }
    EXPECT_EQ(results, (QList<std::pair<int, bool>>{{1001, false}, {1001, true}}));
    // An alert that did not ask for the check box has none.
    EXPECT_EQ(begin(keepRecordingAlert())->findChild<QCheckBox*>("suppressionButton"), nullptr);
}

} // namespace
