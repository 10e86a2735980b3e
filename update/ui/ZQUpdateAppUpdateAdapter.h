#pragma once

#include "platform/core/KeyValueObserver.h"
#include "update/ZQUpdateExport.h"
#include "update/ui/ZQUpdateAppUpdate.h"

#include <memory>

class ZQUpdate;

// The framework's update item as the panels and the application take it: every operation goes to the
// item, and its "downloadProgress" and "isDownloading" reports are passed on.
//
// Threads: main thread only, like the item.
class ZQUPDATE_EXPORT ZQUpdateAppUpdateAdapter : public ZQUpdateAppUpdate,
                                                 private platform::KeyValueObserver {
public:
    explicit ZQUpdateAppUpdateAdapter(std::shared_ptr<ZQUpdate> update);
    ~ZQUpdateAppUpdateAdapter() override;

    static std::shared_ptr<ZQUpdateAppUpdate> make(const std::shared_ptr<ZQUpdate>& update);
    const std::shared_ptr<ZQUpdate>& update() const { return m_update; }

    QString version() const override;
    QString displayVersion() const override;
    std::optional<QUrl> releaseNotesURL() const override;
    std::optional<QUrl> linkURL() const override;
    bool canBeDownloaded() const override;
    bool isDownloading() const override;
    bool isDownloaded() const override;
    bool isInstalling() const override;
    bool isInstalled() const override;
    double downloadProgress() const override;
    void downloadWithProgress(ProgressHandler progress, ErrorHandler completion) override;
    void cancelDownload() override;
    void installWithErrorHandler(ErrorHandler handler) override;
    void launch() override;
    void ignore() override;
    bool isEqual(const ZQUpdateAppUpdate& other) const override;

private:
    void observeValueForKeyPath(const QString& keyPath, platform::KeyValueObservable* object,
                                const QVariantMap& change, void* context) override;

    std::shared_ptr<ZQUpdate> m_update;
};
