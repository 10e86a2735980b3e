/*
 * Gives the frame a translucent background, so Qt does not fill it first.
 */
#include "export/window/ExportWindowVibrantBox.h"

ExportWindowVibrantBox::ExportWindowVibrantBox(QWidget* parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}
