/*
 * Copies the image onto a transparent canvas, then blends the colour over it in proportion to the
 * copy's alpha, so soft edges stay soft.
 */
#include "foundation/interfacekit/TintedImage.h"

#include <QPainter>

QImage tinted(const QImage& image, const QColor& color)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The painter works in device-independent units: 40 by 40 pixels at ratio 2 are 20 by 20 here.
    const QRectF bounds(QPointF(0, 0), image.deviceIndependentSize());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(bounds, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(bounds, color);
    return result;
}
