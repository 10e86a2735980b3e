#pragma once

#include <QLineEdit>

// A text of the export window that reads as a label until it is double-clicked: a double click makes
// it editable, and it goes back to selectable text once it loses the focus. Single clicks on it do
// nothing while it is not being edited.
//
// Threads: main thread only.
class ExportWindowTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ExportWindowTextField(QWidget* parent = nullptr);

    bool isEditable() const { return !isReadOnly(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
