/*
 * Completes a path with the panel's extension, ignoring case: with "mp4", clip.MP4 stays and
 * clip.mov becomes clip.mov.mp4.
 */
#include "platform/ui/SavePanel.h"

#include <QFileInfo>

namespace platform {

QString SavePanel::pathWithAllowedExtension(const QString& path) const
{
    if (m_extension.isEmpty() || path.isEmpty())
        return path;
    if (QFileInfo(path).fileName().endsWith(QLatin1Char('.') + m_extension, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + m_extension;
}

} // namespace platform
