#pragma once

#include "platform/ui/Layer.h"

#include <QFont>

namespace platform {

// A layer that draws one line of plain text at its top, aligned horizontally. The text is drawn at the
// contents scale (pixels per point) and stretched to the bounds, so animating "contentsScale" shows it
// sharpen as the scale rises.
class TextLayer final : public Layer {
public:
    QString string() const { return m_string; }
    void setString(const QString& string);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor& color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

protected:
    void drawContents(QPainter& painter, const QRectF& rect, double time) const override;

private:
    QString m_string;
    QFont m_font;
    QColor m_foregroundColor = Qt::white;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace platform
