/*
 * Shows a message in a popover that cleans up after itself. display() builds the label and
 * popover, hooks the closing to popoverDidClose() and shows them at the rectangle of the target
 * view; closing then schedules the tip's deletion, which takes the popover and label with it. The
 * target is held weakly, so a view deleted before display() makes the tip schedule its own
 * deletion instead.
 */
#include "foundation/interfacekit/ZQHelpTipPopover.h"

#include "platform/ui/Popover.h"

#include <QVBoxLayout>

QPointer<ZQHelpTipPopover> ZQHelpTipPopover::displayWithMessage(const QString& message, const QRect& rect,
                                                                QWidget* view, Qt::Edge preferredEdge,
                                                                const QString& appearanceName)
{
    // Owns itself until its popover closes (popoverDidClose).
    auto* tip = new ZQHelpTipPopover(message, rect, view, preferredEdge, appearanceName);
    // With a null view the tip is already due for deletion when this returns; the returned pointer
    // turns null once the event loop has deleted it.
    tip->display();
    return tip;
}

ZQHelpTipPopover::ZQHelpTipPopover(const QString& message, const QRect& rect, QWidget* view,
                                   Qt::Edge preferredEdge, const QString& appearanceName)
    : m_message(message)
    , m_destinationView(view)
    , m_positioningRect(rect)
    , m_preferredEdge(preferredEdge)
    , m_appearanceName(appearanceName)
{}

// Defined here because the unique_ptr needs the complete Popover type, which the header only
// forward-declares.
ZQHelpTipPopover::~ZQHelpTipPopover() = default;

QWidget* ZQHelpTipPopover::popover() const
{
    return m_popover ? m_popover->frame() : nullptr;
}

void ZQHelpTipPopover::display()
{
    // A second call while the popover exists changes nothing, so one tip shows at most once.
    if (m_popover || !m_destinationView) {
        if (!m_popover)
            deleteLater(); // nothing to point at: a tip that never shows goes at once
        return;
    }
    auto* content = new QWidget;
    m_textField = new QLabel(content);
    m_textField->setTextFormat(Qt::PlainText);
    m_textField->setWordWrap(true);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setMaximumWidth(MaximumTextWidth);
    m_textField->setText(m_message);
    QFont font = m_textField->font();
    // A 10-point font becomes 8.5 points.
    font.setPointSizeF(font.pointSizeF() * 0.85); // the small control size
    m_textField->setFont(font);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->addWidget(m_textField);

    m_popover = std::make_unique<platform::Popover>();
    m_popover->setContentView(content);
    m_popover->setLightAppearance(m_appearanceName == NSAppearanceNameAqua);
    m_popover->setCloseHandler(this, [this] { popoverDidClose(); });
    // A view that goes away takes its tip along.
    connect(m_destinationView, &QObject::destroyed, m_popover.get(), &platform::Popover::close);
    m_popover->show(m_positioningRect, m_destinationView, m_preferredEdge);
}

void ZQHelpTipPopover::popoverDidClose()
{
    // The label goes with the popover, so textField() must stop handing it out now.
    m_textField = nullptr;
    deleteLater(); // the popover goes with the tip, once its close has been handled
}
