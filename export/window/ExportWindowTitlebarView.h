#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

// The export window's own titlebar strip. Dragging it moves the window: through the window system's
// own move where it offers one, else by following the pointer.
//
// Threads: main thread only.
class ExportWindowTitlebarView : public QWidget {
    Q_OBJECT
public:
    explicit ExportWindowTitlebarView(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the pointer was held, from the window's corner, while the strip moves the window itself.
    std::optional<QPoint> m_grab;
};
