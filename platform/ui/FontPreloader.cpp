/*
 * Fills Qt's font database on a worker thread, which the jthread's destructor joins.
 */
#include "platform/ui/FontPreloader.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

FontPreloader::FontPreloader()
    : m_worker([] { QFontDatabase::families(); })
{}

FontPreloader::~FontPreloader() = default;

} // namespace platform
