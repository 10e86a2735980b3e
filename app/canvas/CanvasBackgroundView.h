#pragma once

#include <QImage>
#include <QWidget>

// The patterned backdrop behind the canvas: the bundle image "CanvasBackground" tiled; nothing is
// drawn when the image is missing.
//
// Threads: main thread only.
class CanvasBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasBackgroundView(QWidget* parent = nullptr);
    void setPattern(const QImage& pattern);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_pattern;
};
