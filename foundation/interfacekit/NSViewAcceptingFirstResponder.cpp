/*
 * Strong focus lets the view take focus by Tab as well as by click.
 */
#include "foundation/interfacekit/NSViewAcceptingFirstResponder.h"

NSViewAcceptingFirstResponder::NSViewAcceptingFirstResponder(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}
