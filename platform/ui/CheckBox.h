#pragma once

#include "platform/ui/ActionControl.h"

#include <QCheckBox>

namespace platform {

// A checkbox with three states: off, on, and mixed (neither, as for a choice that differs between the
// things it stands for). Only code sets the mixed state; a click turns mixed and off to on, and on to
// off.
//
// The action is sent when the user clicks it (mouse or space key); setting the state in code sends
// nothing.
//
// Threads: main thread only; the action runs there.
class CheckBox : public QCheckBox, public ActionControl<CheckBox> {
    Q_OBJECT
public:
    enum class State { Off, On, Mixed };

    explicit CheckBox(QWidget* parent = nullptr);
    explicit CheckBox(const QString& title, QWidget* parent = nullptr);

    State state() const;
    void setState(State state);

protected:
    void nextCheckState() override;
};

} // namespace platform
