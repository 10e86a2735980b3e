#pragma once

#include "platform/ui/ActionControl.h"

#include <QSlider>

namespace platform {

// A slider whose action is sent for each change of its value that the user makes: dragging the knob
// (each step on the way), clicking or holding the mouse on the groove, the keys, the wheel. Setting
// the value or the range in code sends nothing, nor does a change made while the action runs.
//
// Threads: main thread only; the action runs there.
class Slider : public QSlider, public ActionControl<Slider> {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);
    explicit Slider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Runs the base class's handling of a user's event, during which value changes are the user's.
    template <typename Handling>
    void asUserInput(Handling handling);
    void valueDidChange();

    int m_userInput = 0;
};

} // namespace platform
