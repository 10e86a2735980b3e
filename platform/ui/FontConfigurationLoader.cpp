#include "platform/ui/FontConfigurationLoader.h"

#include <QtGlobal>
#include <fontconfig/fontconfig.h>

namespace platform {

FontConfigurationLoader::FontConfigurationLoader()
    : m_worker([this] {
        // The same call Qt's font database makes first; fontconfig keeps the result for the process.
        if (!FcInit())
            qWarning("The font configuration could not be read; text will use fontconfig's defaults");
        m_loaded.count_down();
    })
{}

FontConfigurationLoader::~FontConfigurationLoader() = default;

void FontConfigurationLoader::wait() const
{
    m_loaded.wait();
}

} // namespace platform
