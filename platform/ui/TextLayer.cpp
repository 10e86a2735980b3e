/*
 * Draws a line of text into an image at the layer's contents scale, then stretches that image over
 * the bounds. Each setter stores its value and calls changed().
 */
#include "platform/ui/TextLayer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace platform {

void TextLayer::setString(const QString& string)
{
    m_string = string;
    changed();
}

void TextLayer::setFont(const QFont& font)
{
    m_font = font;
    changed();
}

void TextLayer::setForegroundColor(const QColor& color)
{
    m_foregroundColor = color;
    changed();
}

void TextLayer::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    changed();
}

void TextLayer::drawContents(QPainter& painter, const QRectF& rect, double time) const
{
    Layer::drawContents(painter, rect, time);
    if (m_string.isEmpty() || rect.isEmpty())
        return;
    // The limits keep the image from vanishing or growing without bound as the scale animates.
    const double scale = std::clamp(presentationValue(QStringLiteral("contentsScale"), time), 0.01, 8.0);
    // Rounded up, and at least one pixel: 100 x 20 points at a scale of 1.5 need 150 x 30 pixels.
    const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))),
                       std::max(1, int(std::ceil(rect.height() * scale))));
    QImage text(pixels, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn below.
        QPainter textPainter(&text);
        textPainter.setRenderHint(QPainter::TextAntialiasing);
        textPainter.scale(scale, scale);
        textPainter.setFont(m_font);
        textPainter.setPen(m_foregroundColor);
        textPainter.drawText(
            QRectF(QPointF(0, 0), rect.size()),
            int((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine), m_string);
    }
    painter.drawImage(rect, text);
}

} // namespace platform
