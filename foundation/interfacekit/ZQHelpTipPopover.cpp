#include "foundation/interfacekit/ZQHelpTipPopover.h"

#include <QEvent>
#include <QVBoxLayout>

QPointer<ZQHelpTipPopover> ZQHelpTipPopover::displayWithMessage(const QString& message, const QRect& rect,
                                                                QWidget* view, Qt::Edge preferredEdge,
                                                                const QString& appearanceName)
{
    // Owns itself until its popup closes (popoverDidClose).
    auto* tip = new ZQHelpTipPopover(message, rect, view, preferredEdge, appearanceName);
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

ZQHelpTipPopover::~ZQHelpTipPopover()
{
    delete m_popover;
}

void ZQHelpTipPopover::display()
{
    if (m_popover)
        return;
    auto* frame = new QFrame(m_destinationView, Qt::Popup);
    frame->setFrameShape(QFrame::StyledPanel);
    m_popover = frame;
    m_popover->setAttribute(Qt::WA_DeleteOnClose, false);
    if (m_appearanceName == NSAppearanceNameAqua) {
        QPalette palette = m_popover->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        m_popover->setPalette(palette);
        m_popover->setAutoFillBackground(true);
    }
    m_textField = new QLabel(m_popover);
    m_textField->setTextFormat(Qt::PlainText);
    m_textField->setWordWrap(true);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setMaximumWidth(MaximumTextWidth);
    m_textField->setText(m_message);
    QFont font = m_textField->font();
    font.setPointSizeF(font.pointSizeF() * 0.85); // the small control size
    m_textField->setFont(font);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->addWidget(m_textField);
    m_popover->installEventFilter(this);
    // A view that goes away takes its popup along, and the tip with it.
    connect(m_popover, &QObject::destroyed, this, &QObject::deleteLater);
    m_popover->adjustSize();
    m_popover->move(popoverPosition());
    m_popover->show();
}

QPoint ZQHelpTipPopover::popoverPosition() const
{
    if (!m_destinationView)
        return {};
    const QRect target(m_destinationView->mapToGlobal(m_positioningRect.topLeft()), m_positioningRect.size());
    const QSize size = m_popover->size();
    switch (m_preferredEdge) {
    case Qt::TopEdge:
        return {target.center().x() - size.width() / 2, target.top() - size.height()};
    case Qt::BottomEdge:
        return {target.center().x() - size.width() / 2, target.bottom() + 1};
    case Qt::LeftEdge:
        return {target.left() - size.width(), target.center().y() - size.height() / 2};
    case Qt::RightEdge:
        return {target.right() + 1, target.center().y() - size.height() / 2};
    }
    return target.topLeft();
}

bool ZQHelpTipPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Hide)
        popoverDidClose();
    return QObject::eventFilter(watched, event);
}

void ZQHelpTipPopover::popoverDidClose()
{
    m_popover->removeEventFilter(this);
    m_popover->deleteLater();
    m_textField = nullptr;
    deleteLater();
}
