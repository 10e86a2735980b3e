#pragma once

#include "platform/ui/Animation.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace platform {

// A node of a retained layer tree, in Qt's top-left coordinates: bounds (whose origin is the origin of
// the sublayers' coordinates), a position in the superlayer at which the anchor point sits, opacity,
// a transform about the anchor point, a background, contents drawn by gravity, and sublayers drawn
// above it in order. Changes take effect at once: there are no implicit animations. Explicit ones are
// kept under keys, a new one replacing the old under the same key; the values shown at an instant are
// the model values with the animations applied in the order they were added.
//
// Threads: main thread only. The change handler of a root layer runs on that thread, inside the change.
class Layer {
public:
    enum class Gravity { Resize, ResizeAspect, Center };

    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry.
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return m_position; }
    void setPosition(const QPointF& position);
    QPointF anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(const QPointF& anchorPoint);
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform& transform);

    // Appearance.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    QImage contents() const { return m_contents; }
    void setContents(const QImage& contents);
    Gravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(Gravity gravity);
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale);

    // The tree.
    Layer* superlayer() const { return m_superlayer; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();

    // Animations.
    void addAnimation(const Animation& animation, const QString& key);
    void removeAnimation(const QString& key);
    const Animation* animation(const QString& key) const;
    QStringList animationKeys() const;
    // The model value of a numeric key ("opacity", "contentsScale") with the animations applied.
    double presentationValue(const QString& keyPath, double time) const;
    // Whether an animation of this layer or below is waiting to begin or playing at this time.
    bool isAnimating(double time) const;
    // Drops, in the whole tree, the animations that are removed on completion and have ended.
    void removeCompletedAnimations(double time);

    // Draws the tree as it shows at the given time, in the painter's current coordinates, where this
    // layer's position lies.
    void render(QPainter& painter, double time) const;
    // The tree drawn at a time into an image of the layer's size (a layer without a superlayer).
    QImage renderedImage(double time, qreal devicePixelRatio = 1.0) const;

    // A root layer's handler, told of every change in its tree that needs a new drawing.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

protected:
    void changed();
    // Draws the contents into the layer's own rectangle (0, 0, width, height).
    virtual void drawContents(QPainter& painter, const QRectF& rect, double time) const;

private:
    double modelValue(const QString& keyPath) const;

    QRectF m_bounds;
    QPointF m_position;
    QPointF m_anchorPoint{0.5, 0.5};
    QTransform m_transform;
    bool m_hidden = false;
    double m_opacity = 1.0;
    QColor m_backgroundColor = Qt::transparent;
    double m_cornerRadius = 0.0;
    bool m_masksToBounds = false;
    QImage m_contents;
    Gravity m_contentsGravity = Gravity::Resize;
    double m_contentsScale = 1.0;

    Layer* m_superlayer = nullptr;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::vector<std::pair<QString, std::unique_ptr<Animation>>> m_animations;
    std::function<void()> m_changeHandler;
};

} // namespace platform
