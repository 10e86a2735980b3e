#pragma once

#include "export/model/SessionCompositionBundle.h"
#include "foundation/IntSize.h"
#include "platform/core/MediaTime.h"

#include <QDateTime>
#include <QString>

// The recording the export window works on. A plain value without a serial form.
struct ExportInput {
    QString name;
    QDateTime creationDate;
    platform::MediaTime sourceFrameDuration;
    IntSize sourcePixelDimensions;
    SessionCompositionBundle compositionBundle;
};
