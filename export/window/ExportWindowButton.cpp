/*
 * Draws a push button whose image and title are child labels placed by ExportWindowButtonLayout.
 * Setters store a value and ask for a redraw; those that affect placement also mark the layout as
 * stale. The paint event first calls viewWillDraw, which settles the layout and colours, and then
 * fills the background beneath the labels. A resize lays the labels out at once.
 */
#include "export/window/ExportWindowButton.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Takes a level from 0 to 1: 0.235 is about 60 of 255, and 0.341 about 87.
QColor srgbGrey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

} // namespace

ExportWindowButton::ExportWindowButton(QWidget* parent)
    : QPushButton(parent)
    , m_imageView(new QLabel(this))
    , m_textField(new QLabel(this))
{
    m_style = Style::standard;
    m_textField->setAutoFillBackground(false);
    m_textField->setFrameShape(QFrame::NoFrame);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_imageView->setFrameShape(QFrame::NoFrame);
    for (QLabel* subview : {m_imageView, m_textField}) {
        // Lets clicks on the image or the title reach the button below them.
        subview->setAttribute(Qt::WA_TransparentForMouseEvents);
        subview->setGeometry(0, 0, 0, 0);
    }
    // The title is QPushButton's text; the label shows it, and the button draws no text of its own.
    m_textField->setText(text());
    setNeedsLayout();
}

void ExportWindowButton::setTitle(const QString& title)
{
    // The text is kept twice: layoutContent checks the button's own copy for emptiness but
    // measures the label's, so both must change together.
    setText(title);
    m_textField->setText(title);
    setNeedsLayout();
}

void ExportWindowButton::setImage(const QPixmap& image)
{
    m_image = image;
    m_imageView->setPixmap(image);
    setNeedsLayout();
}

void ExportWindowButton::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    setNeedsLayout();
}

// Going from standard to custom keeps the last standard greys until the owner sets others. The
// text colours start out transparent, so a custom button shows no title until setTextColors is
// called.
void ExportWindowButton::setStyle(Style style)
{
    m_style = style;
    update();
}

void ExportWindowButton::setBackgroundColors(const QColor& normal, const QColor& highlighted,
                                             const QColor& disabled)
{
    m_backgroundColor = normal;
    m_highlightedBackgroundColor = highlighted;
    m_disabledBackgroundColor = disabled;
    update();
}

void ExportWindowButton::setTextColors(const QColor& normal, const QColor& highlighted,
                                       const QColor& disabled)
{
    m_textColor = normal;
    m_highlightedTextColor = highlighted;
    m_disabledTextColor = disabled;
    update();
}

// Several changes before the next drawing share one layout pass.
void ExportWindowButton::setNeedsLayout()
{
    m_needsLayout = true;
    update();
}

bool ExportWindowButton::event(QEvent* event)
{
    // These events can change the size the title needs, so the labels' places are worked out
    // again.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutRequest:
        setNeedsLayout();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

void ExportWindowButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    layoutContent();
}

void ExportWindowButton::layoutContent()
{
    m_needsLayout = false;
    const bool hasImage = !m_image.isNull();
    const bool hasTitle = !text().isEmpty();
    // The font must be set before the size hint is read, or the title would be measured in the old
    // font.
    m_textField->setFont(font());
    m_textField->setAlignment(Qt::AlignCenter);
    ExportWindowButtonLayout::Input input;
    input.bounds = size();
    input.titleFittingSize = hasTitle ? m_textField->sizeHint() : QSize(0, 0);
    // Uses logical size, not pixels: a 40 by 40 pixmap with a device pixel ratio of 2 counts as 20
    // by 20.
    input.imageFittingSize = hasImage ? m_image.deviceIndependentSize().toSize() : QSize(0, 0);
    input.hasImage = hasImage;
    input.hasTitle = hasTitle;
    input.imagePosition = m_imagePosition;
    // The labels' current frames go in along with the sizes, so they must be read before the new
    // frames are applied below.
    input.imageFrame = m_imageView->geometry();
    input.titleFrame = m_textField->geometry();
    const ExportWindowButtonLayout::Result placed = ExportWindowButtonLayout::layout(input);
    m_imageView->setGeometry(placed.imageFrame);
    m_textField->setGeometry(placed.titleFrame);
    m_imageView->setHidden(placed.imageHidden);
    m_textField->setHidden(placed.titleHidden);
}

void ExportWindowButton::viewWillDraw()
{
    if (m_needsLayout)
        layoutContent();
    // In this style the three backgrounds are overwritten at each drawing, so colours given to
    // setBackgroundColors do not last.
    if (m_style == Style::standard) {
        m_backgroundColor = srgbGrey(0.235);
        m_highlightedBackgroundColor = srgbGrey(0.341);
        m_disabledBackgroundColor = srgbGrey(0.235);
        setTextFieldColor(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        return;
    }
    // Being pressed comes first, then being enabled; the background in paintEvent is chosen in the
    // same order.
    setTextFieldColor(isDown() ? m_highlightedTextColor : isEnabled() ? m_textColor : m_disabledTextColor);
}

void ExportWindowButton::setTextFieldColor(const QColor& color)
{
    QPalette palette = m_textField->palette();
    // This runs during painting, and setting a palette asks for another repaint, so an unchanged
    // colour stops here.
    if (palette.color(QPalette::WindowText) == color)
        return;
    // Set in all three groups, so the label shows this colour whether or not the window is active
    // or the button enabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, color);
    m_textField->setPalette(palette);
}

void ExportWindowButton::paintEvent(QPaintEvent*)
{
    // Must come before the fill is chosen, because in the standard style it sets the colours
    // chosen from. The base class's painting is never called, so no native frame or text appears.
    viewWillDraw();
    const QColor fill = isDown()      ? m_highlightedBackgroundColor
                        : isEnabled() ? m_backgroundColor
                                      : m_disabledBackgroundColor;
    // With a height of 30, the rounded shape runs from y = 2 to y = 29 and is 27 high.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    // One point up from the bottom edge, three points shorter than the button.
    background.addRoundedRect(QRectF(0, 2, width(), height() - 3), 4, 4);
    painter.fillPath(background, fill);
}
