/*
 * Builds a layer tree once and afterwards only changes properties on it. The overlays are children
 * of the preview layer, so they share its coordinates and cover the frame in the order they were
 * added. Frames, flash and bezel each touch a single layer, while layout derives the geometry from
 * the root's bounds. The clock is held by reference and must outlive the manager.
 */
#include "app/canvas/CanvasLayerManager.h"

#include "platform/core/Bundle.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"

#include <utility>

using namespace platform;

CanvasLayerManager::CanvasLayerManager(const UserDefaults& defaults,
                                       CaptureCountdownLayerController::Environment environment,
                                       std::optional<QImage> pauseBezel)
    : m_clock(*environment.clock)
    , m_rootLayer(std::make_shared<Layer>())
    , m_previewLayer(std::make_shared<Layer>())
    , m_flashLayer(std::make_shared<Layer>())
    , m_pausedLayer(std::make_shared<Layer>())
    , m_countdownController(defaults, std::move(environment))
{
    m_rootLayer->setBackgroundColor(Qt::black);
    m_previewLayer->setContentsGravity(Layer::Gravity::ResizeAspect);
    m_flashLayer->setBackgroundColor(Qt::white);
    m_flashLayer->setOpacity(0);
    if (pauseBezel) {
        m_pausedLayer->setContents(*pauseBezel);
        m_pauseBezelRead = true;
    }
    m_pausedLayer->setOpacity(0);
    m_pausedLayer->setBounds(QRectF(0, 0, pausedLayerSize, pausedLayerSize));

    m_rootLayer->addSublayer(m_previewLayer);
    m_previewLayer->addSublayer(m_countdownController.rootLayer());
    m_previewLayer->addSublayer(m_flashLayer);
    m_previewLayer->addSublayer(m_pausedLayer);
}

QImage CanvasLayerManager::standardPauseBezel()
{
    const auto path = Bundle::main().pathForResource(QStringLiteral("PauseBezel"), QStringLiteral("png"));
    return path ? QImage(*path) : QImage();
}

void CanvasLayerManager::setPausedBezelVisible(bool visible)
{
    // The exchange runs only when the bezel is to be shown. It marks the image as read before
    // loading it, so a missing image is not looked for again at every pause.
    if (visible && !std::exchange(m_pauseBezelRead, true))
        m_pausedLayer->setContents(standardPauseBezel());
    m_pausedLayer->setOpacity(visible ? 1.0 : 0.0);
}

void CanvasLayerManager::showFrame(const QImage& frame)
{
    m_previewLayer->setContents(frame);
}

void CanvasLayerManager::flash()
{
    // Rises to 0.4 in 0.1 s and falls back in another 0.1 s. The layer's own opacity stays 0, so
    // nothing needs resetting afterwards.
    BasicAnimation animation(QStringLiteral("opacity"), 0.0, 0.4);
    animation.duration = 0.1;
    animation.autoreverses = true;
    animation.repeatCount = 1;
    animation.beginTime = Animation::currentMediaTime(m_clock);
    m_flashLayer->addAnimation(animation, QStringLiteral("flash"));
}

void CanvasLayerManager::layoutSublayersOfLayer(const Layer& layer)
{
    if (&layer != m_rootLayer.get())
        return;
    // The preview gets its frame first because the overlays are measured from its bounds.
    m_previewLayer->setFrame(m_rootLayer->bounds());
    m_previewLayer->setHidden(false);
    const QRectF previewBounds = m_previewLayer->bounds();
    m_countdownController.rootLayer()->setFrame(previewBounds);
    m_flashLayer->setFrame(previewBounds);
    // Only the position changes; the bezel keeps the fixed square bounds given in the constructor.
    m_pausedLayer->setPosition(previewBounds.center());
}
