#pragma once

#include <QColor>
#include <QImage>

// The image drawn with the colour over exactly its opaque pixels (source-atop), keeping its size and
// its transparency.
QImage tinted(const QImage& image, const QColor& color);
