#pragma once

#include <QWidget>

// A thin black line between parts of the export window: it fills whatever it is asked to redraw.
//
// Threads: main thread only.
class BlackLineSeparator : public QWidget {
    Q_OBJECT
public:
    explicit BlackLineSeparator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
