/*
 * Paints a selected sidebar row's background itself, then hands a modified copy of the style
 * option to the base delegate for the contents.
 */
#include "export/panels/ExportSidebarTableRowView.h"

#include <QPainter>

void ExportSidebarTableRowView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QStyleOptionViewItem row = option;
    if (option.state & QStyle::State_Selected) {
        painter->save();
        // Source mode overwrites the pixels instead of blending, so a translucent highlight does
        // not mix with what lies below. The save and restore keep this mode from the base
        // delegate's drawing.
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->fillRect(option.rect, option.palette.color(QPalette::Active, QPalette::Highlight));
        painter->restore();
        // The row's own selection is drawn above; the cell draws only its icon and title, in the
        // selected text colour.
        row.state &= ~QStyle::State_Selected;
        // Set for every colour group and taken from the active one, so the text matches the fill
        // even in an inactive window.
        row.palette.setColor(QPalette::Text,
                             option.palette.color(QPalette::Active, QPalette::HighlightedText));
    }
    row.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, row, index);
}

QSize ExportSidebarTableRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A minimum, not a fixed height: a hint of 20 becomes 36, while 44 stays 44.
    size.setHeight(qMax(size.height(), 36));
    return size;
}
