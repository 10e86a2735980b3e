#pragma once

#include "platform/media/UrlAsset.h"

#include <memory>

// The recording to export, as the media layer holds it. A plain value: copies share the asset.
// The layer has no video composition or audio mix of its own, so the bundle carries the asset alone.
struct SessionCompositionBundle {
    std::shared_ptr<const platform::UrlAsset> composition;
};
