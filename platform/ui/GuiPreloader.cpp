#include "platform/ui/GuiPreloader.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>

namespace platform {

namespace {

// Asking for a named format makes Qt load every image plugin to ask whether it reads that format.
void loadImageFormatPlugins()
{
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader(&nothing, "png").canRead();
}

} // namespace

GuiPreloader::GuiPreloader()
    : m_fonts([] { QFontDatabase::families(); })
    , m_imageFormats(loadImageFormatPlugins)
{}

GuiPreloader::~GuiPreloader() = default;

} // namespace platform
