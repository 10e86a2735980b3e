#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

namespace platform {
class Popover;
}

inline const QString NSAppearanceNameAqua = QStringLiteral("NSAppearanceNameAqua");
inline const QString NSAppearanceNameDarkAqua = QStringLiteral("NSAppearanceNameDarkAqua");

// A one-shot help tip: a transient popover next to a control with the message in a word-wrapped label,
// at most 260 points wide. It owns itself from display() until the popover closes (the user clicks
// elsewhere, or the control goes away), then it goes away; the caller need keep no reference. Under
// the light appearance the popover is opaque white.
//
// Threads: main thread only; popoverDidClose() runs there when the popup is hidden.
class ZQHelpTipPopover : public QObject {
    Q_OBJECT
public:
    static constexpr int MaximumTextWidth = 260;
    static constexpr int Margin = 8;

    // Makes a help tip and shows it; the returned pointer only watches it.
    static QPointer<ZQHelpTipPopover> displayWithMessage(const QString& message, const QRect& rect,
                                                         QWidget* view, Qt::Edge preferredEdge,
                                                         const QString& appearanceName);

    ZQHelpTipPopover(const QString& message, const QRect& rect, QWidget* view, Qt::Edge preferredEdge,
                     const QString& appearanceName);
    ~ZQHelpTipPopover() override;

    void display();
    // The popover's window, while there is one.
    QWidget* popover() const;
    QLabel* textField() const { return m_textField; }

private:
    void popoverDidClose();

    const QString m_message;
    const QPointer<QWidget> m_destinationView;
    std::unique_ptr<platform::Popover> m_popover;
    const QRect m_positioningRect;
    const Qt::Edge m_preferredEdge;
    const QString m_appearanceName;
    QLabel* m_textField = nullptr; // owned by m_popover
};
