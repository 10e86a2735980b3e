/*
 * Builds the widgets of one alert, once, from the texts and buttons it is given. A click on a
 * button calls done() with that button's return code, and keyPressEvent turns a matching key into
 * such a click, so mouse and keyboard answer along the same path. m_buttons and m_keyEquivalents
 * are filled in the same loop and must stay in step, since a key found at one index clicks the
 * button at that index.
 */
#include "platform/ui/AlertPanel.h"

#include "platform/ui/PlainTitle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {

constexpr int MinimumWidth = 420; // room for a message sentence on one or two lines

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AlertPanel::AlertPanel(const Alert& alert, QWidget* parent)
    : Panel(parent)
{
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);
    QLabel* message = plainLabel(alert.messageText(), this);
    message->setObjectName("messageText");
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    QLabel* informative = plainLabel(alert.informativeText(), this);
    informative->setObjectName("informativeText");
    // Hidden rather than left out: it takes no room in the layout, yet can still be found by its
    // object name.
    informative->setVisible(!alert.informativeText().isEmpty());
    layout->addWidget(informative);
    if (alert.showsSuppressionButton()) {
        m_suppressionButton = new QCheckBox(alert.suppressionButtonTitle(), this);
        m_suppressionButton->setObjectName("suppressionButton");
        QFont small = m_suppressionButton->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_suppressionButton->setFont(small);
        layout->addWidget(m_suppressionButton);
    }

    auto* row = new QHBoxLayout;
    row->addStretch();
    layout->addLayout(row);
    // An alert without buttons gets an OK button, which answers 1000.
    const QList<Alert::Button> buttons =
        alert.buttons().isEmpty() ? QList<Alert::Button>{{tr("OK"), {}}} : alert.buttons();
    for (int index = 0; index < buttons.size(); ++index) {
        auto* button = new QPushButton(PlainTitle::escaped(buttons[index].title), this);
        // An auto-default button takes over Return while it has the focus; with this off, the
        // first button keeps it.
        button->setAutoDefault(false);
        button->setDefault(index == 0);
        const int code = Alert::returnCode(index);
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        QKeySequence keys = buttons[index].keyEquivalent;
        // A key equivalent set on the button wins over Escape, and the title is compared with the
        // translated "Cancel".
        if (keys.isEmpty() && buttons[index].title == tr("Cancel"))
            keys = QKeySequence(Qt::Key_Escape);
        m_keyEquivalents.append(keys);
        // The stretch stays at index 0 and each new button pushes the earlier ones to the right:
        // A, B, C show as C, B, A.
        row->insertWidget(1, button); // the first button ends up at the right
        m_buttons.append(button);
    }
}

bool AlertPanel::suppressionButtonState() const
{
    return m_suppressionButton && m_suppressionButton->isChecked();
}

void AlertPanel::keyPressEvent(QKeyEvent* event)
{
    // Runs before the panel's own key handling, so that Escape answers with the Cancel button's
    // code. When two buttons share a key, the one added first is clicked.
    const QKeySequence pressed(event->keyCombination());
    for (int index = 0; index < m_keyEquivalents.size(); ++index)
        if (!m_keyEquivalents[index].isEmpty() && m_keyEquivalents[index] == pressed) {
            m_buttons[index]->click();
            return;
        }
    Panel::keyPressEvent(event);
}

} // namespace platform
