#pragma once

#include <QWidget>

// A plain view that takes the keyboard focus, for interface files that need a focusable container.
//
// Threads: main thread only.
class NSViewAcceptingFirstResponder : public QWidget {
    Q_OBJECT
public:
    explicit NSViewAcceptingFirstResponder(QWidget* parent = nullptr);
    bool acceptsFirstResponder() const { return true; }
};
