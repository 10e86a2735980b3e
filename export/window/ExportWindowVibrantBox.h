#pragma once

#include <QFrame>

// A box of the dark export window that lets the window's backdrop show through its contents.
//
// Threads: main thread only.
class ExportWindowVibrantBox : public QFrame {
    Q_OBJECT
public:
    explicit ExportWindowVibrantBox(QWidget* parent = nullptr);

    bool allowsVibrancy() const { return true; }
};
