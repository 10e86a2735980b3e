#pragma once

#include "platform/core/HostClock.h"
#include "platform/ui/Layer.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

// A widget that shows a layer tree. The root layer takes the widget's rectangle; the layout handler
// runs after each change of size. The view draws when the tree changes (a new camera frame is a change
// of contents) and, only while an animation waits or plays, from a timer at the display's pace.
//
// Threads: main thread only; the layout handler runs there, inside the resize.
class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr, const HostClock& clock = HostClock::system());
    ~LayerView() override;

    const std::shared_ptr<Layer>& rootLayer() const { return m_rootLayer; }
    void setRootLayer(std::shared_ptr<Layer> layer);
    void setLayoutHandler(std::function<void()> handler) { m_layoutHandler = std::move(handler); }

    const HostClock& clock() const { return m_clock; }
    // Whether the animation timer runs.
    bool isAnimating() const { return m_animationTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void treeChanged();
    void updateAnimationTimer(double time);

    const HostClock& m_clock;
    std::shared_ptr<Layer> m_rootLayer;
    std::function<void()> m_layoutHandler;
    QTimer m_animationTimer;
};

} // namespace platform
