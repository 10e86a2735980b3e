/*
 * Switches a line edit between read-only and editable: a left double click starts the editing, and
 * losing the focus ends it.
 */
#include "export/window/ExportWindowTextField.h"

#include <QFocusEvent>
#include <QMouseEvent>

ExportWindowTextField::ExportWindowTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
}

void ExportWindowTextField::mousePressEvent(QMouseEvent* event)
{
    if (isEditable()) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // Swallowed while read-only, so a single click neither places a cursor nor starts a selection.
    event->accept();
}

void ExportWindowTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Made editable and focused first, so the base class handles the double click on a field that
    // is already being edited.
    setReadOnly(false);
    setFocus(Qt::MouseFocusReason);
    QLineEdit::mouseDoubleClickEvent(event);
}

void ExportWindowTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; the editing goes on behind it.
    if (event->reason() != Qt::PopupFocusReason)
        setReadOnly(true);
}
