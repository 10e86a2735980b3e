#pragma once

#include <QWidget>

// The export window's area that holds its steps. A press in it never moves the window, though the
// window moves by its background elsewhere: the container keeps the mouse's presses to itself.
//
// Threads: main thread only.
class ExportWindowContentContainer : public QWidget {
    Q_OBJECT
public:
    explicit ExportWindowContentContainer(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return false; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
