#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

namespace platform {

// What an alert says and which buttons it offers. Its texts are always shown as plain text, never as
// rich text, since they often come from file names and error messages. The buttons answer 1000, 1001,
// 1002 ... in the order they were added; the first is the default button (Return), a button titled
// "Cancel" answers Escape, and any button can be given a key equivalent of its own.
class Alert {
public:
    struct Button {
        QString title;
        QKeySequence keyEquivalent;
    };

    QString messageText() const { return m_messageText; }
    void setMessageText(const QString& text) { m_messageText = text; }
    QString informativeText() const { return m_informativeText; }
    // The name of the image resource shown as the alert's icon; empty for the application's icon.
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name) { m_iconName = name; }
    void setInformativeText(const QString& text) { m_informativeText = text; }

    // Gives the index of the new button; its return code is 1000 + index.
    int addButton(const QString& title, const QKeySequence& keyEquivalent = {});
    QList<Button> buttons() const { return m_buttons; }

    // A check box below the texts with which the user asks not to be asked again; its state comes back
    // with the answer (AlertPresenter::beginSheetModalWithSuppression).
    bool showsSuppressionButton() const { return m_showsSuppressionButton; }
    void setShowsSuppressionButton(bool shows) { m_showsSuppressionButton = shows; }
    QString suppressionButtonTitle() const;
    void setSuppressionButtonTitle(const QString& title) { m_suppressionButtonTitle = title; }
    // The return code of a button, by its index.
    static int returnCode(int buttonIndex);

private:
    QString m_messageText;
    QString m_informativeText;
    QString m_iconName;
    QList<Button> m_buttons;
    bool m_showsSuppressionButton = false;
    QString m_suppressionButtonTitle;
};

} // namespace platform
