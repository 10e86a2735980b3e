#pragma once

#include <QColor>
#include <QPalette>

// The export window's colours: dark whatever the desktop's colours are, with a darker title strip.
//
// Threads: any.
class ExportWindowPalette {
public:
    static QPalette window();
    static QColor titlebar();
};
