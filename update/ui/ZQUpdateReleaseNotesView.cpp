/*
 * Fetches a release notes page and shows it in a text browser that never navigates by itself.
 * load() drops the previous fetch and page, and its callback on the main queue hands a good answer
 * to show(), which chooses the rendering by content type. m_loadedURL ties the two halves
 * together: it tells whether an answer is still wanted and is the base for relative links.
 * Failures are only logged and leave the view empty.
 */
#include "update/ui/ZQUpdateReleaseNotesView.h"

#include "logging/ZQLog.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlPolicy.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/Workspace.h"

#include <QPointer>

namespace {

constexpr qint64 MaximumPageSize = 2 * 1024 * 1024;

QByteArray utf8(const QUrl& url)
{
    // toDisplayString() leaves out a password contained in the address, which keeps it out of the
    // log.
    return url.toDisplayString().toUtf8();
}

} // namespace

ZQUpdateReleaseNotesView::ZQUpdateReleaseNotesView(QWidget* parent)
    : QTextBrowser(parent)
{
    // With this off, a click still emits anchorClicked but doesn't replace the page, so
    // linkClicked() alone decides what happens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &ZQUpdateReleaseNotesView::linkClicked);
}

ZQUpdateReleaseNotesView::~ZQUpdateReleaseNotesView()
{
    if (m_task)
        m_task->cancel();
}

void ZQUpdateReleaseNotesView::load(const QUrl& url)
{
    // The field is emptied before cancel() runs, so isLoading() is already false during the call.
    if (m_task)
        std::exchange(m_task, nullptr)->cancel();
    clear();
    if (!platform::UrlPolicy::isSecureUrl(url)) {
        ZQLog(2, "Release notes not loaded: \"%s\" is no https address", utf8(url).constData());
        return;
    }
    platform::HttpRequest request;
    request.url = url;
    request.maximumBodySize = MaximumPageSize;
    // The answer can arrive after the view is destroyed; the QPointer is null by then, where a
    // captured this would dangle.
    QPointer<ZQUpdateReleaseNotesView> view(this);
    m_task = platform::HttpClient::shared().send(
        request, platform::DispatchQueue::main(),
        [view, url](platform::Result<platform::HttpResponse> answer) {
            if (!view || view->m_loadedURL != url)
                return; // closed, or another page asked for since
            // Cleared ahead of the checks so that isLoading() turns false on failure as well as on
            // success.
            view->m_task = nullptr;
            if (!answer.ok()) {
                ZQLog(2, "Release notes not loaded: %s",
                      answer.error().localizedDescription().toUtf8().constData());
                return;
            }
            if (answer->statusCode != 200) {
                ZQLog(2, "Release notes not loaded: status %d", answer->statusCode);
                return;
            }
            view->show(answer->contentType, answer->body);
        });
    // The callback compares its address with this field, so it must not run before this line.
    m_loadedURL = url;
}

void ZQUpdateReleaseNotesView::show(const QByteArray& contentType, const QByteArray& body)
{
    // Parameters are cut off and case is ignored: "Text/HTML; charset=utf-8" becomes "text/html".
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    if (type == "text/html" || type == "application/xhtml+xml")
        setHtml(QString::fromUtf8(body));
    else if (type == "text/plain")
        setPlainText(QString::fromUtf8(body));
    else
        ZQLog(2, "Release notes not shown: content type \"%s\"", type.constData());
}

QVariant ZQUpdateReleaseNotesView::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {}; // the page is shown on its own: nothing it names is read or fetched
}

void ZQUpdateReleaseNotesView::linkClicked(const QUrl& link)
{
    // On a page at /app/notes.html, the link "older.html" becomes /app/older.html. The web link
    // test needs this full address, since a relative one has no scheme.
    const QUrl target = link.isRelative() ? m_loadedURL.resolved(link) : link;
    if (!platform::Workspace::isWebLink(target) || !m_opener) {
        ZQLog(5, "Release notes link not opened: \"%s\"", utf8(target).constData());
        return;
    }
    if (const platform::Status opened = m_opener->openURL(target); !opened.ok())
        ZQLog(2, "Release notes link not opened: %s",
              opened.error().localizedDescription().toUtf8().constData());
}
