/*
 * Puts a feed update behind the interface that the panels work with. Questions and commands go
 * straight to the wrapped update at the moment of the call, so no state is copied here that could
 * grow stale. Changes travel the other way: the constructor registers with the update, its reports
 * arrive in observeValueForKeyPath(), and they are sent on in the adapter's own name. launch() is
 * the exception, as it only writes a log line.
 */
#include "update/ui/ZQUpdateAppUpdateAdapter.h"

#include "logging/ZQLog.h"
#include "update/feed/ZQUpdate.h"

namespace {

// Only the address matters: it marks the registrations made here, so that other reports can be
// told apart.
int forwardingContext;

// The constructor and the destructor both walk this list, so a key added here is registered and
// removed alike.
const QString ForwardedKeys[] = {ZQUpdateAppUpdate::DownloadProgressKey, ZQUpdateAppUpdate::IsDownloadingKey};

} // namespace

// The update must not be null, since it is used at once; make() filters that case out.
ZQUpdateAppUpdateAdapter::ZQUpdateAppUpdateAdapter(std::shared_ptr<ZQUpdate> update)
    : m_update(std::move(update))
{
    // Both values are requested because the forwarded report has to carry them.
    for (const QString& key : ForwardedKeys)
        m_update->addObserver(this, key,
                              platform::KeyValueObservingOption::New | platform::KeyValueObservingOption::Old,
                              &forwardingContext);
}

ZQUpdateAppUpdateAdapter::~ZQUpdateAppUpdateAdapter()
{
    // The update is shared and may outlive the adapter, so a registration left behind would point
    // to a destroyed observer.
    for (const QString& key : ForwardedKeys)
        m_update->removeObserver(this, key, &forwardingContext);
}

std::shared_ptr<ZQUpdateAppUpdate> ZQUpdateAppUpdateAdapter::make(const std::shared_ptr<ZQUpdate>& update)
{
    if (!update)
        return nullptr;
    return std::make_shared<ZQUpdateAppUpdateAdapter>(update);
}

void ZQUpdateAppUpdateAdapter::observeValueForKeyPath(const QString& keyPath,
                                                      platform::KeyValueObservable* object,
                                                      const QVariantMap& change, void* context)
{
    if (context != &forwardingContext || object != m_update.get()) {
        KeyValueObserver::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    // Observers of the adapter get the same key and values: progress going from 0.25 to 0.5
    // arrives as old 0.25 and new 0.5.
    didChangeValueForKey(keyPath, change.value(platform::KeyValueChangeOldKey),
                         change.value(platform::KeyValueChangeNewKey));
}

QString ZQUpdateAppUpdateAdapter::version() const
{
    return m_update->version();
}
QString ZQUpdateAppUpdateAdapter::displayVersion() const
{
    return m_update->displayVersion();
}
std::optional<QUrl> ZQUpdateAppUpdateAdapter::releaseNotesURL() const
{
    return m_update->releaseNotesURL();
}
std::optional<QUrl> ZQUpdateAppUpdateAdapter::linkURL() const
{
    return m_update->linkURL();
}
bool ZQUpdateAppUpdateAdapter::canBeDownloaded() const
{
    return m_update->canBeDownloaded();
}
bool ZQUpdateAppUpdateAdapter::isDownloading() const
{
    return m_update->isDownloading();
}
bool ZQUpdateAppUpdateAdapter::isDownloaded() const
{
    return m_update->isDownloaded();
}
bool ZQUpdateAppUpdateAdapter::isInstalling() const
{
    return m_update->isInstalling();
}
bool ZQUpdateAppUpdateAdapter::isInstalled() const
{
    return m_update->isInstalled();
}
double ZQUpdateAppUpdateAdapter::downloadProgress() const
{
    return m_update->downloadProgress();
}
void ZQUpdateAppUpdateAdapter::downloadWithProgress(ProgressHandler progress, ErrorHandler completion)
{
    m_update->downloadWithProgress(std::move(progress), std::move(completion));
}
void ZQUpdateAppUpdateAdapter::cancelDownload()
{
    m_update->cancelDownload();
}
void ZQUpdateAppUpdateAdapter::installWithErrorHandler(ErrorHandler handler)
{
    m_update->installWithErrorHandler(std::move(handler));
}
void ZQUpdateAppUpdateAdapter::launch()
{
    // Nothing marks an update installed: a successful hand-over ends the process and the installer
    // relaunches the application itself.
    ZQLog(5, "-[ZQUpdate launch]: the installer relaunches the application");
}
void ZQUpdateAppUpdateAdapter::ignore()
{
    m_update->ignore();
}

bool ZQUpdateAppUpdateAdapter::isEqual(const ZQUpdateAppUpdate& other) const
{
    // Two adapters are equal when they share one update or when their updates compare equal; any
    // other implementation of the interface is unequal.
    if (const auto* adapter = dynamic_cast<const ZQUpdateAppUpdateAdapter*>(&other))
        return adapter->m_update == m_update || adapter->m_update->isEqual(*m_update);
    return false;
}
