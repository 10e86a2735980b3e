#pragma once

#include <QStyledItemDelegate>

// The sidebar's rows: a selected row is filled with the selection colour, replacing what was there, and
// then shows its icon and title as any row does.
//
// Threads: main thread only.
class ExportSidebarTableRowView : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
