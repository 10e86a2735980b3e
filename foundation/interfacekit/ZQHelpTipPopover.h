#pragma once

#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

inline const QString NSAppearanceNameAqua = QStringLiteral("NSAppearanceNameAqua");
inline const QString NSAppearanceNameDarkAqua = QStringLiteral("NSAppearanceNameDarkAqua");

// A one-shot help tip: a popup frame next to a control with the message in a word-wrapped label, at
// most 260 points wide. It owns itself from display() until the popup closes (the user clicks
// elsewhere), then it goes away; the caller need keep no reference. Under the light appearance the
// frame is opaque white.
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
    QWidget* popover() const { return m_popover; }
    QLabel* textField() const { return m_textField; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void popoverDidClose();
    QPoint popoverPosition() const;

    const QString m_message;
    const QPointer<QWidget> m_destinationView;
    // A plain widget pointer: the filter still compares against it while the frame is being destroyed.
    QPointer<QWidget> m_popover;
    const QRect m_positioningRect;
    const Qt::Edge m_preferredEdge;
    const QString m_appearanceName;
    QLabel* m_textField = nullptr; // owned by m_popover
};
