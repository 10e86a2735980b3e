/*
 * Gives the push button a translucent background, so Qt does not fill it first.
 */
#include "export/window/ExportWindowVibrantButton.h"

ExportWindowVibrantButton::ExportWindowVibrantButton(QWidget* parent)
    : QPushButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}
