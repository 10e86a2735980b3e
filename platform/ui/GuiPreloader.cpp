#include "platform/ui/GuiPreloader.h"

#include "platform/ui/FontConfigurationLoader.h"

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

GuiPreloader::GuiPreloader(const FontConfigurationLoader& fonts)
    : m_fonts([&fonts] {
        fonts.wait(); // else Qt reads the configuration a second time
        QFontDatabase::families();
    })
    , m_imageFormats(loadImageFormatPlugins)
{}

GuiPreloader::~GuiPreloader() = default;

} // namespace platform
