#pragma once

#include "platform/ui/Alert.h"
#include "platform/ui/Panel.h"

#include <QKeySequence>
#include <QList>

class QCheckBox;
class QPushButton;

namespace platform {

// The window of an alert: its message in bold, the informative text below, the buttons in a row with
// the first at the right. Every label is plain text.
class AlertPanel : public Panel {
    Q_OBJECT
public:
    explicit AlertPanel(const Alert& alert, QWidget* parent = nullptr);

    QList<QPushButton*> buttons() const { return m_buttons; }
    // Off when the alert shows no suppression check box.
    bool suppressionButtonState() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QPushButton*> m_buttons;
    QList<QKeySequence> m_keyEquivalents; // by button
    QCheckBox* m_suppressionButton = nullptr;
};

} // namespace platform
