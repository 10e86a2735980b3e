#pragma once

#include "export/window/ExportWindowButtonLayout.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>

class QLabel;

// A button of the dark export window: a rounded grey background drawn by the button, with its image
// and title shown by two child views it lays out itself (ExportWindowButtonLayout). In the default
// style the button sets its background colours before every drawing; in the custom style its owner
// sets all six colours.
//
// Threads: main thread only.
class ExportWindowButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QPixmap image READ image WRITE setImage)
public:
    enum class Style { standard, custom };
    using ImagePosition = ExportWindowButtonLayout::ImagePosition;

    explicit ExportWindowButton(QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap& image);
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);

    Style style() const { return m_style; }
    void setStyle(Style style);

    QColor backgroundColor() const { return m_backgroundColor; }
    QColor highlightedBackgroundColor() const { return m_highlightedBackgroundColor; }
    QColor disabledBackgroundColor() const { return m_disabledBackgroundColor; }
    QColor textColor() const { return m_textColor; }
    QColor highlightedTextColor() const { return m_highlightedTextColor; }
    QColor disabledTextColor() const { return m_disabledTextColor; }
    void setBackgroundColors(const QColor& normal, const QColor& highlighted, const QColor& disabled);
    void setTextColors(const QColor& normal, const QColor& highlighted, const QColor& disabled);

    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }

    // Places the image and the title now; otherwise it happens before the button is next drawn.
    void layoutContent();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewWillDraw();
    void setNeedsLayout();
    void setTextFieldColor(const QColor& color);

    QLabel* m_imageView;
    QLabel* m_textField;
    Style m_style = Style::standard;
    ImagePosition m_imagePosition = ImagePosition::imageLeft;
    QPixmap m_image;
    QColor m_backgroundColor = Qt::transparent;
    QColor m_highlightedBackgroundColor = Qt::transparent;
    QColor m_disabledBackgroundColor = Qt::transparent;
    QColor m_textColor = Qt::transparent;
    QColor m_highlightedTextColor = Qt::transparent;
    QColor m_disabledTextColor = Qt::transparent;
    bool m_needsLayout = true;
};
