#pragma once

#include <QPushButton>

// A standard button of the dark export window that lets the window's backdrop show through it.
//
// Threads: main thread only.
class ExportWindowVibrantButton : public QPushButton {
    Q_OBJECT
public:
    explicit ExportWindowVibrantButton(QWidget* parent = nullptr);

    bool allowsVibrancy() const { return true; }
};
