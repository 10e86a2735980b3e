#pragma once

#include "update/ZQUpdateExport.h"

#include <QTextBrowser>
#include <QUrl>
#include <memory>

namespace platform {
class HttpTask;
class UrlOpener;
} // namespace platform

// The release notes of an update: a page fetched over https only and shown without loading anything
// it refers to (no images, style sheets or local files). A click on an http or https link opens the
// user's browser and leaves the page as it is; other links do nothing.
//
// Threads: main thread only; the page arrives there.
class ZQUPDATE_EXPORT ZQUpdateReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ZQUpdateReleaseNotesView(QWidget* parent = nullptr);
    ~ZQUpdateReleaseNotesView() override;

    // Not owned; outlives the view.
    void setOpener(platform::UrlOpener* opener) { m_opener = opener; }

    // Fetches and shows the page; an address that is not https shows nothing.
    void load(const QUrl& url);
    QUrl loadedURL() const { return m_loadedURL; }
    bool isLoading() const { return m_task != nullptr; }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void linkClicked(const QUrl& link);
    void show(const QByteArray& contentType, const QByteArray& body);

    platform::UrlOpener* m_opener = nullptr;
    std::shared_ptr<platform::HttpTask> m_task;
    QUrl m_loadedURL;
};
