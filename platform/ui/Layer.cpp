/*
 * Keeps a tree of layers and draws it with a QPainter as it looks at an instant the caller gives.
 * Setters and edits to the tree store the new value and then call changed(), which tells the
 * root's handler. Animations never write into the stored values: drawing asks presentationValue()
 * for the opacity, which lays the animations over the model. A parent shares ownership of its
 * sublayers, while m_superlayer is a plain pointer back that has to be kept in step with the
 * parent's list.
 */
#include "platform/ui/Layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace platform {

Layer::~Layer()
{
    // A sublayer can outlive its parent when others share it; its pointer back must not dangle.
    for (const auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

void Layer::setBounds(const QRectF& bounds)
{
    m_bounds = bounds;
    // Like the other setters, this notifies even when the value is the same as before.
    changed();
}

void Layer::setPosition(const QPointF& position)
{
    m_position = position;
    changed();
}

void Layer::setAnchorPoint(const QPointF& anchorPoint)
{
    m_anchorPoint = anchorPoint;
    changed();
}

// The position is where the anchor point lies in the superlayer: at (100, 50) with anchor (0.5,
// 0.5) and size 40 x 20, the frame starts at (80, 40). The transform is not taken into account.
QRectF Layer::frame() const
{
    const QSizeF size = m_bounds.size();
    return {m_position - QPointF(m_anchorPoint.x() * size.width(), m_anchorPoint.y() * size.height()), size};
}

void Layer::setFrame(const QRectF& frame)
{
    // Only the size of the bounds changes; their origin, which shifts the sublayers, is kept.
    m_bounds.setSize(frame.size());
    m_position =
        frame.topLeft() + QPointF(m_anchorPoint.x() * frame.width(), m_anchorPoint.y() * frame.height());
    changed();
}

void Layer::setTransform(const QTransform& transform)
{
    m_transform = transform;
    changed();
}

void Layer::setHidden(bool hidden)
{
    m_hidden = hidden;
    changed();
}

void Layer::setOpacity(double opacity)
{
    m_opacity = opacity;
    changed();
}

void Layer::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    changed();
}

void Layer::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    changed();
}

void Layer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    changed();
}

void Layer::setContents(const QImage& contents)
{
    m_contents = contents;
    changed();
}

void Layer::setContentsGravity(Gravity gravity)
{
    m_contentsGravity = gravity;
    changed();
}

void Layer::setContentsScale(double scale)
{
    m_contentsScale = scale;
    changed();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    if (!layer)
        return;
    // A layer has one parent at most, so it leaves the old one first, which notifies that tree
    // too. A layer must not be added below itself, as changed() walks up until there is no parent.
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    m_sublayers.push_back(std::move(layer));
    changed();
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    m_superlayer = nullptr;
    auto& siblings = parent->m_sublayers;
    const auto found =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; });
    // Keeps this layer alive until it is out of its parent's list.
    const std::shared_ptr<Layer> self = found != siblings.end() ? *found : nullptr;
    if (found != siblings.end())
        siblings.erase(found);
    // Called on the parent, since this layer is no longer connected to that tree's root.
    parent->changed();
}

// Stores a copy, so later changes to the caller's animation have no effect. Using a key again
// replaces its animation and moves it to the end, where it overrides the others.
void Layer::addAnimation(const Animation& animation, const QString& key)
{
    removeAnimation(key);
    m_animations.emplace_back(key, animation.clone());
    changed();
}

void Layer::removeAnimation(const QString& key)
{
    std::erase_if(m_animations, [&](const auto& entry) { return entry.first == key; });
    changed();
}

const Animation* Layer::animation(const QString& key) const
{
    for (const auto& [name, animation] : m_animations)
        if (name == key)
            return animation.get();
    return nullptr;
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const auto& entry : m_animations)
        keys.append(entry.first);
    return keys;
}

double Layer::modelValue(const QString& keyPath) const
{
    if (keyPath == QLatin1String("opacity"))
        return m_opacity;
    if (keyPath == QLatin1String("contentsScale"))
        return m_contentsScale;
    // Other key paths have no model value and count as 0.
    return 0.0;
}

double Layer::presentationValue(const QString& keyPath, double time) const
{
    Animation::Values values;
    for (const auto& entry : m_animations) {
        const Animation& animation = *entry.second;
        // Completed animations are skipped even before removeCompletedAnimations() erases them, so
        // the result does not depend on when that runs. A forwards fill therefore holds only with
        // removedOnCompletion off.
        if (animation.removedOnCompletion && time >= animation.endTime())
            continue;
        animation.apply(time, values);
    }
    return values.value(keyPath, modelValue(keyPath));
}

// Animations that have yet to begin count as well; one that has ended and merely holds its value
// does not.
bool Layer::isAnimating(double time) const
{
    const bool own = std::any_of(m_animations.begin(), m_animations.end(),
                                 [time](const auto& entry) { return time < entry.second->endTime(); });
    return own || std::any_of(m_sublayers.begin(), m_sublayers.end(),
                              [time](const auto& layer) { return layer->isAnimating(time); });
}

// Does not call changed(), because drawing at this time already ignores what is erased here.
void Layer::removeCompletedAnimations(double time)
{
    std::erase_if(m_animations, [time](const auto& entry) {
        return entry.second->removedOnCompletion && time >= entry.second->endTime();
    });
    for (const auto& sublayer : m_sublayers)
        sublayer->removeCompletedAnimations(time);
}

void Layer::render(QPainter& painter, double time) const
{
    const double opacity = presentationValue(QStringLiteral("opacity"), time);
    if (m_hidden || opacity <= 0.0)
        return;
    const QSizeF size = m_bounds.size();
    painter.save();
    // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25.
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    // Moves the origin to the anchor point, transforms there, then steps back to the top left
    // corner, so that a rotation or scale turns around the anchor.
    painter.translate(m_position);
    painter.setTransform(m_transform, true);
    painter.translate(-m_anchorPoint.x() * size.width(), -m_anchorPoint.y() * size.height());
    const QRectF rect(QPointF(0, 0), size);
    QPainterPath outline;
    outline.addRoundedRect(rect, m_cornerRadius, m_cornerRadius);
    // Set before anything is drawn, so it also clips the sublayers; intersecting keeps the clip of
    // the layers above.
    if (m_masksToBounds)
        painter.setClipPath(outline, Qt::IntersectClip);
    if (m_backgroundColor.alpha() > 0)
        painter.fillPath(outline, m_backgroundColor);
    drawContents(painter, rect, time);
    // Sublayers are placed in bounds coordinates: a bounds origin of (0, 30) moves them up by 30,
    // while the background and contents stay.
    painter.translate(-m_bounds.topLeft());
    for (const auto& sublayer : m_sublayers)
        sublayer->render(painter, time);
    // Gives the next sibling the opacity, clip and transform it would have had without this layer.
    painter.restore();
}

QImage Layer::renderedImage(double time, qreal devicePixelRatio) const
{
    const QSize pixels = (m_bounds.size() * devicePixelRatio).toSize();
    // At least one pixel, since QPainter cannot paint on an empty image. Bounds of 100 x 50 at a
    // ratio of 2 give 200 x 100 pixels.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cancels the layer's own position, so that its frame starts at the image's corner.
    painter.translate(-frame().topLeft());
    render(painter, time);
    return image;
}

void Layer::drawContents(QPainter& painter, const QRectF& rect, double) const
{
    if (m_contents.isNull() || rect.isEmpty())
        return;
    const QSizeF imageSize = m_contents.deviceIndependentSize();
    // The other gravities stretch the image over the whole rectangle.
    QRectF target = rect;
    if (m_contentsGravity == Gravity::ResizeAspect) {
        // A 200 x 100 image in a 100 x 100 rectangle becomes 100 x 50, with 25 free above and
        // below.
        const QSizeF fitted = imageSize.scaled(rect.size(), Qt::KeepAspectRatio);
        target = QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    } else if (m_contentsGravity == Gravity::Center) {
        // A scale of 2 draws the image at half its size; the lower limit prevents a division by
        // zero.
        const QSizeF natural = imageSize / std::max(m_contentsScale, 1e-3);
        target = QRectF(rect.center() - QPointF(natural.width() / 2, natural.height() / 2), natural);
    }
    // A picture drawn at its own size goes on whole pixels, where the painter copies it as it is; at a
    // fractional position it blends it through worker threads, which a busy machine keeps it waiting for.
    if (target.size() == imageSize && painter.transform().type() <= QTransform::TxTranslate) {
        const QPointF device = painter.transform().map(target.topLeft());
        // The transform only translates here, so the offset found after mapping also fits the
        // target: 10.4 moves by -0.4.
        target.translate(QPointF(std::round(device.x()), std::round(device.y())) - device);
    }
    painter.drawImage(target, m_contents);
}

// Only the root's handler runs; one set on a layer further down stays silent while that layer has
// a parent.
void Layer::changed()
{
    Layer* root = this;
    while (root->m_superlayer)
        root = root->m_superlayer;
    if (root->m_changeHandler)
        root->m_changeHandler();
}

} // namespace platform
