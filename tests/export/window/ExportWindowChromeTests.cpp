/*
 * Checks the export window's own widgets, from pure geometry up to mouse handling. The button's
 * layout is tested as a function from Input to Result with no widget involved, and the button
 * itself is then checked through grabbed pixels and its children's geometry. The text field and
 * the title bar need a shown window, because focus and window position are part of what they do.
 * Small helpers fill the layout input, build greys and read one pixel of a widget's fill.
 */
#include "export/window/BlackLineSeparator.h"
#include "export/window/ExportWindowButton.h"
#include "export/window/ExportWindowButtonLayout.h"
#include "export/window/ExportWindowContentContainer.h"
#include "export/window/ExportWindowTextField.h"
#include "export/window/ExportWindowTitlebarView.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using ImagePosition = ExportWindowButtonLayout::ImagePosition;

namespace {

// Lays out a 40 x 17 title and a 16 x 16 image, either of which can be left out; a missing one
// gets a zero size as well as a false flag. The starting frames, all ones and all twos, are
// markers: one that comes back unchanged shows that the layout did not place that item.
ExportWindowButtonLayout::Result layOut(QSize bounds, ImagePosition position, bool hasImage = true,
                                        bool hasTitle = true)
{
    ExportWindowButtonLayout::Input input;
    input.bounds = bounds;
    input.titleFittingSize = hasTitle ? QSize(40, 17) : QSize(0, 0);
    input.imageFittingSize = hasImage ? QSize(16, 16) : QSize(0, 0);
    input.hasImage = hasImage;
    input.hasTitle = hasTitle;
    input.imagePosition = position;
    input.imageFrame = QRect(1, 1, 1, 1);
    input.titleFrame = QRect(2, 2, 2, 2);
    return ExportWindowButtonLayout::layout(input);
}

// Expected greys go through the same float conversion for both uses, whole QColor comparison and
// 8-bit RGB. A level of 0.235 becomes 60 of 255, and 0.341 becomes 87.
QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// The colour drawn near the button's left edge, halfway up, as 8-bit RGB.
QRgb fillOf(QWidget& widget)
{
    const QImage picture = widget.grab().toImage();
    // Column 4 lies clear of the centred title. The alpha byte is forced to opaque because
    // QColor::rgb() returns opaque values, and the two are compared as whole numbers.
    return picture.pixel(4, picture.height() / 2) | 0xff000000u;
}

} // namespace

// A 100 x 30 button with a 40 x 17 title and a 16 x 16 image: the design's frames, measured from the
// bottom, turned into Qt's top-down ones (y from the top = 30 - y from the bottom - height).
TEST(ExportWindowButtonLayout, PlacesImageAndTitleBesideEachOther)
{
    // The width is title, gap and image: 40 + 8 + 16 = 64, centred at (100 - 64) / 2 = 18. The
    // height of 23 leaves 5 above and 2 below.
    EXPECT_EQ(ExportWindowButtonLayout::contentRect({100, 30}, {40, 17}, {16, 16}), QRect(18, 5, 64, 23));
    // With the image on the left it starts at 18 and the title at 18 + 16 + 8 = 42. On the right,
    // the title starts at 18 and the image at 18 + 40 + 8 = 66. Alone, the image is centred at
    // (100 - 16) / 2 = 42 and the title keeps its marker frame.
    const struct {
        ImagePosition position;
        QRect image;
        QRect title;
    } cases[] = {
        {ImagePosition::imageLeft, QRect(18, 9, 16, 16), QRect(42, 8, 40, 17)},
        {ImagePosition::imageRight, QRect(66, 9, 16, 16), QRect(18, 8, 40, 17)},
        {ImagePosition::imageOnly, QRect(42, 9, 16, 16), QRect(2, 2, 2, 2)},
        {ImagePosition::imageAbove, QRect(1, 1, 1, 1), QRect(2, 2, 2, 2)}, // placed by nobody
    };
    for (const auto& c : cases) {
        const auto placed = layOut({100, 30}, c.position);
        EXPECT_EQ(placed.imageFrame, c.image) << int(c.position);
        EXPECT_EQ(placed.titleFrame, c.title) << int(c.position);
        // Not being placed is different from being hidden: both flags stay false even for the
        // positions that leave a frame untouched.
        EXPECT_FALSE(placed.imageHidden);
        EXPECT_FALSE(placed.titleHidden);
    }
}

TEST(ExportWindowButtonLayout, HidesWhatIsMissingOrDoesNotFit)
{
    // Without an image the gap still counts: 48 wide, the title centred in it.
    EXPECT_EQ(ExportWindowButtonLayout::contentRect({100, 30}, {40, 17}, {0, 0}), QRect(26, 5, 48, 23));
    const auto noImage = layOut({100, 30}, ImagePosition::imageLeft, false);
    EXPECT_TRUE(noImage.imageHidden);
    EXPECT_FALSE(noImage.titleHidden);
    // The title is centred in the 48 wide rectangle: 26 + (48 - 40) / 2 = 30.
    EXPECT_EQ(noImage.titleFrame, QRect(30, 8, 40, 17));
    EXPECT_TRUE(layOut({100, 30}, ImagePosition::imageLeft, true, false).titleHidden);
    // Each size fails in one direction while the other has room. The limits themselves are
    // included: a width of exactly 16 or a height of exactly 7 already hides both parts.
    for (const QSize tooSmall : {QSize(16, 30), QSize(10, 30), QSize(100, 7), QSize(100, 3)}) {
        const auto placed = layOut(tooSmall, ImagePosition::imageLeft);
        EXPECT_TRUE(placed.imageHidden && placed.titleHidden) << tooSmall.width() << "x" << tooSmall.height();
    }
}

TEST(ExportWindowButton, DefaultStyleFillsGreyByState)
{
    ExportWindowButton button;
    button.setTitle("Next");
    button.resize(100, 30);
    // grab() renders the widget without it being shown, so this test needs no window.
    EXPECT_EQ(fillOf(button), grey(0.235).rgb());
    EXPECT_EQ(button.backgroundColor(), grey(0.235));
    button.setDown(true);
    EXPECT_EQ(fillOf(button), grey(0.341).rgb());
    // Released before being disabled, so that the next grab shows the disabled state alone. It
    // keeps the resting grey, and the text colour is what changes.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(fillOf(button), grey(0.235).rgb());
    EXPECT_EQ(button.textField()->palette().color(QPalette::WindowText),
              button.palette().color(QPalette::Disabled, QPalette::ButtonText));
    // The owner's colours stand in the custom style.
    button.setEnabled(true);
    button.setStyle(ExportWindowButton::Style::custom);
    // The first colour of each set is for the resting button and the second for the pressed one,
    // as the checks below show.
    button.setBackgroundColors(Qt::red, Qt::green, Qt::blue);
    button.setTextColors(Qt::white, Qt::yellow, Qt::gray);
    EXPECT_EQ(fillOf(button), QColor(Qt::red).rgb());
    EXPECT_EQ(button.textField()->palette().color(QPalette::WindowText), QColor(Qt::white));
    button.setDown(true);
    EXPECT_EQ(fillOf(button), QColor(Qt::green).rgb());
    EXPECT_EQ(button.textField()->palette().color(QPalette::WindowText), QColor(Qt::yellow));
}

TEST(ExportWindowButton, ItsSubviewsShowTheTitleAndImage)
{
    ExportWindowButton button;
    QPixmap image(16, 16);
    image.fill(Qt::white);
    button.setImage(image);
    button.setTitle("Export");
    button.resize(120, 30);
    // The button is not shown in this test, so the layout is run by hand after the content or size
    // changes.
    button.layoutContent();
    EXPECT_EQ(button.textField()->text(), "Export");
    // isHidden() reports the child's own flag. isVisible() would be false here whatever the layout
    // did, because the parent is not on show.
    EXPECT_FALSE(button.imageView()->isHidden());
    EXPECT_FALSE(button.textField()->isHidden());
    // QRect::right() is the last column inside the rectangle, so adding 1 gives the first column
    // after the image, where the gap begins.
    EXPECT_EQ(button.imageView()->geometry().right() + 1 + ExportWindowButtonLayout::Gap,
              button.textField()->geometry().left());
    button.setTitle("");
    button.setImage(QPixmap());
    button.layoutContent();
    EXPECT_TRUE(button.imageView()->isHidden());
    EXPECT_TRUE(button.textField()->isHidden());
}

TEST(BlackLineSeparator, IsBlack)
{
    BlackLineSeparator line;
    line.resize(40, 1);
    // The line is one pixel high, so row 0 is its whole height.
    EXPECT_EQ(line.grab().toImage().pixelColor(20, 0), QColor(Qt::black));
}

TEST(ExportWindowTextField, EditableFromADoubleClickUntilItLosesTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new ExportWindowTextField(&window);
    // A second focusable widget, so that the field has somewhere to lose the focus to.
    auto* other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    field->setText("Name");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A single click must leave the field read-only; this also shows that the double click below
    // is what unlocks it.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(field->isEditable());
    QTest::mouseDClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->hasFocus());
    other->setFocus();
    EXPECT_FALSE(field->isEditable());
}

TEST(ExportWindowTitlebarView, DraggingTheStripMovesTheWindowAndTheContentDoesNot)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titlebar = new ExportWindowTitlebarView(&window);
    titlebar->setFixedHeight(30);
    auto* content = new ExportWindowContentContainer(&window);
    layout->addWidget(titlebar);
    layout->addWidget(content, 1);
    window.resize(300, 200);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Read back after the window is shown, since the window system may not place it exactly where
    // move() asked.
    const QPoint start = window.pos();
    // Presses, moves and releases inside one widget. The move event is built by hand so that it
    // carries the held left button and a global position offset by exactly the requested distance
    // from the press.
    auto drag = [](QWidget* widget, QPoint by) {
        const QPoint from(40, 10);
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), widget->mapToGlobal(QPointF(from + by)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
    };
    // The content goes first because it must leave the window in place, so the same start position
    // serves for both checks.
    drag(content, {30, 20});
    EXPECT_EQ(window.pos(), start);
    drag(titlebar, {30, 20});
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
}
