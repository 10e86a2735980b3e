#include "platform/core/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Result;
using platform::UrlError;
using qmotest::HttpsTestServer;

namespace {

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        client.setConfiguration({{server.certificate()}, true});
    }

    Result<HttpResponse> fetch(HttpRequest request, HttpClient& through)
    {
        std::optional<Result<HttpResponse>> result;
        through.send(std::move(request), platform::DispatchQueue::main(),
                     [&](Result<HttpResponse> answer) { result.emplace(std::move(answer)); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result ? *result : Result<HttpResponse>(platform::Error());
    }
    Result<HttpResponse> fetch(HttpRequest request) { return fetch(std::move(request), client); }

    static HttpRequest get(const QUrl& url)
    {
        HttpRequest request;
        request.url = url;
        return request;
    }

    HttpsTestServer server;
    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, AnswersKeepStatusTypeAndBodyApartFromErrors)
{
    struct Case {
        int status;
        QByteArray contentType, body;
    };
    const Case cases[] = {{200, "application/json", "{}"},
                          {200, "application/json; charset=utf-8", "[1]"},
                          {404, "text/html", "<p>gone</p>"},
                          {500, "text/plain", "broken"},
                          {204, "", ""}};
    for (const Case& c : cases) {
        server.setReply({c.status, c.contentType, c.body, {{"Set-Cookie", "id=1"}}});
        const Result<HttpResponse> answer = fetch(get(server.url(QStringLiteral("/feed?x=1"))));
        ASSERT_TRUE(answer.ok()) << c.status << " " << answer.error().localizedDescription().toStdString();
        EXPECT_EQ(answer->statusCode, c.status);
        EXPECT_EQ(answer->contentType, c.contentType);
        EXPECT_EQ(answer->body, c.body);
    }
    // The cookie the server set is never sent back.
    for (const HttpsTestServer::Request& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/feed?x=1");
        EXPECT_TRUE(request.header("Cookie").isEmpty());
    }
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders)
{
    server.setReply({200, "text/plain", "ok", {}});
    HttpRequest request = get(server.url(QStringLiteral("/post")));
    request.method = "POST";
    request.body = R"({"a": 1})";
    request.headers = {{"Content-Type", "application/json"}};
    ASSERT_TRUE(fetch(request).ok());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, request.body);
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
}

TEST_F(HttpClientTest, RefusesAddressesThatMayNotBeFetched)
{
    server.setReply({200, "text/plain", "ok", {}});
    const QString port = QString::number(server.port());
    struct Case {
        QUrl url;
        qint64 code;
    };
    const Case cases[] = {
        {QUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(port)), UrlError::UnsupportedURL},
        {QUrl(QStringLiteral("ftp://127.0.0.1:%1/feed").arg(port)), UrlError::UnsupportedURL},
        {QUrl(QStringLiteral("https://user:secret@127.0.0.1:%1/feed").arg(port)), UrlError::UnsupportedURL},
        {QUrl(), UrlError::BadURL},
        {QUrl(QStringLiteral("/relative/feed")), UrlError::BadURL},
    };
    for (const Case& c : cases) {
        const Result<HttpResponse> answer = fetch(get(c.url));
        ASSERT_FALSE(answer.ok()) << c.url.toString().toStdString();
        EXPECT_EQ(answer.error().domain(), platform::URLErrorDomain);
        EXPECT_EQ(answer.error().code(), c.code) << c.url.toString().toStdString();
    }
    // Without the explicit test setting a loopback address is refused, trusted certificate or not.
    HttpClient plain(HttpClient::Configuration{{server.certificate()}, false});
    const Result<HttpResponse> loopback = fetch(get(server.url(QStringLiteral("/feed"))), plain);
    ASSERT_FALSE(loopback.ok());
    EXPECT_EQ(loopback.error().code(), UrlError::UnsupportedURL);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpClientTest, ACertificateNobodyTrustsFailsTheRequest)
{
    server.setReply({200, "text/plain", "ok", {}});
    HttpClient untrusting(HttpClient::Configuration{{}, true});
    const Result<HttpResponse> answer = fetch(get(server.url(QStringLiteral("/feed"))), untrusting);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code(), UrlError::ServerCertificateUntrusted);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpClientTest, TransportFailuresMapToUrlCodes)
{
    // Nothing answers on the server's port once it is gone.
    quint16 closedPort = 0;
    {
        HttpsTestServer gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    const Result<HttpResponse> refused =
        fetch(get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort))));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), UrlError::CannotConnectToHost);

    server.setHandler([](const HttpsTestServer::Request&) { return std::nullopt; });
    HttpRequest slow = get(server.url(QStringLiteral("/slow")));
    slow.timeout = std::chrono::milliseconds(300);
    const Result<HttpResponse> timedOut = fetch(slow);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().code(), UrlError::TimedOut);

    std::optional<Result<HttpResponse>> cancelled;
    const auto task = client.send(get(server.url(QStringLiteral("/held"))), platform::DispatchQueue::main(),
                                  [&](Result<HttpResponse> answer) { cancelled.emplace(std::move(answer)); });
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(server.requests().begin(), server.requests().end(),
                           [](const HttpsTestServer::Request& request) { return request.target == "/held"; });
    }));
    task->cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    ASSERT_FALSE(cancelled->ok());
    EXPECT_EQ(cancelled->error().code(), UrlError::Cancelled);
}

// A server that sends a byte now and then never lets the inactivity time-out run out; the deadline and,
// for downloads, the minimum rate end the request all the same.
TEST_F(HttpClientTest, ATrickleOfDataEndsAtTheDeadlineOrBelowTheMinimumRate)
{
    HttpsTestServer::Reply trickling{200, "text/plain", QByteArray(100000, 'x'), {}};
    trickling.trickle = std::chrono::milliseconds(20);
    server.setReply(trickling);
    HttpRequest slow = get(server.url(QStringLiteral("/trickle")));
    slow.timeout = std::chrono::milliseconds(400);
    slow.deadline = std::chrono::milliseconds(1500);
    const Result<HttpResponse> timedOut = fetch(slow);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().code(), UrlError::TimedOut);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trickle.bin"));
    HttpRequest download = get(server.url(QStringLiteral("/trickle.bin")));
    download.timeout = std::chrono::milliseconds(400);
    download.deadline = std::chrono::milliseconds(0);
    download.minimumBytesPerSecond = 10000;
    download.rateWindow = std::chrono::milliseconds(500);
    std::optional<Result<HttpResponse>> result;
    client.download(
        download, platform::DispatchQueue::main(),
        [&](const HttpResponse&) -> Result<QString> { return path; }, {},
        [&](Result<HttpResponse> answer) { result.emplace(std::move(answer)); });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code(), UrlError::TimedOut);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HttpClientTest, BodiesOverTheCapAreRefused)
{
    server.setReply({200, "application/octet-stream", QByteArray(4097, 'x'), {}});
    HttpRequest request = get(server.url(QStringLiteral("/big")));
    request.maximumBodySize = 4096;
    const Result<HttpResponse> answer = fetch(request);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code(), UrlError::DataLengthExceedsMaximum);

    request.maximumBodySize = 4097;
    EXPECT_TRUE(fetch(request).ok());
}

TEST_F(HttpClientTest, RedirectsOnlyToFetchableAddresses)
{
    const QByteArray plain = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/plain";
    const QByteArray secure = server.url(QStringLiteral("/secure")).toString().toUtf8();
    server.setHandler([&](const HttpsTestServer::Request& request) -> std::optional<HttpsTestServer::Reply> {
        if (request.target == "/to-plain")
            return HttpsTestServer::Reply{302, "", "", {{"Location", plain}}};
        if (request.target == "/to-secure")
            return HttpsTestServer::Reply{302, "", "", {{"Location", secure}}};
        return HttpsTestServer::Reply{200, "text/plain", request.target, {}};
    });
    const Result<HttpResponse> followed = fetch(get(server.url(QStringLiteral("/to-secure"))));
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed->body, "/secure");
    const Result<HttpResponse> refused = fetch(get(server.url(QStringLiteral("/to-plain"))));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), UrlError::UnsupportedURL);
}

TEST_F(HttpClientTest, CompletionsRunOnTheGivenQueue)
{
    server.setReply({200, "text/plain", "ok", {}});
    const platform::DispatchQueue queue(QStringLiteral("net.test"));
    std::atomic<bool> onQueue = false, done = false;
    client.send(get(server.url(QStringLiteral("/"))), queue, [&](Result<HttpResponse>) {
        onQueue = queue.isCurrent();
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(onQueue);
}

TEST_F(HttpClientTest, DownloadsStreamIntoTheChosenFile)
{
    QTemporaryDir folder;
    const QByteArray content(300000, 'z');
    server.setHandler([&](const HttpsTestServer::Request& request) -> std::optional<HttpsTestServer::Reply> {
        if (request.target == "/missing")
            return HttpsTestServer::Reply{404, "text/plain", "no", {}};
        return HttpsTestServer::Reply{200,
                                      "application/zip",
                                      content,
                                      {{"Content-Disposition", "attachment; filename=\"../App 2.zip\""}}};
    });
    const auto download = [&](const QString& path, QString* suggested, qint64* lastProgress) {
        std::optional<Result<HttpResponse>> result;
        client.download(
            get(server.url(path)), platform::DispatchQueue::main(),
            [&](const HttpResponse& headers) -> Result<QString> {
                *suggested = headers.suggestedFilename;
                return folder.filePath(headers.suggestedFilename);
            },
            [&](qint64 received, qint64) { *lastProgress = received; },
            [&](Result<HttpResponse> answer) { result.emplace(std::move(answer)); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return *result;
    };
    QString suggested;
    qint64 progress = 0;
    const Result<HttpResponse> done = download(QStringLiteral("/app.zip"), &suggested, &progress);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(suggested, "App 2.zip");
    EXPECT_EQ(done->filePath, folder.filePath(QStringLiteral("App 2.zip")));
    EXPECT_EQ(progress, content.size());
    QFile file(done->filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);

    // The file exists now, so a second download of it fails instead of writing over it.
    const Result<HttpResponse> again = download(QStringLiteral("/app.zip"), &suggested, &progress);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code(), UrlError::CannotCreateFile);

    const Result<HttpResponse> missing = download(QStringLiteral("/missing"), &suggested, &progress);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->statusCode, 404);
    EXPECT_TRUE(missing->filePath.isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST(HttpClient, SuggestedFilenamesArePlainNames)
{
    const QUrl url(QStringLiteral("https://example.com/files/Update.tar.gz?x=1"));
    struct Case {
        QByteArray disposition;
        QString name;
    };
    const Case cases[] = {{"", "Update.tar.gz"},
                          {"attachment; filename=\"App.zip\"", "App.zip"},
                          {"attachment; filename*=UTF-8''%C3%84pp.zip", "\u00c4pp.zip"},
                          {"attachment; filename=\"../../etc/passwd\"", "passwd"},
                          {"attachment; filename=\".hidden\"", "hidden"},
                          {"attachment; filename=\"a\x01\x1f"
                           "b\"",
                           "ab"},
                          {"attachment; filename=\"..\"", "download"}};
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::suggestedFilename(c.disposition, url), c.name) << c.disposition.toStdString();
}

// A TLS connection still open when the application object goes must not reach Qt's TLS backend after
// the application is gone (which warns "QObject::connect(...): invalid nullptr parameter" at exit).
TEST(HttpClient, ItsConnectionsCloseBeforeTheApplicationIsGone)
{
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=HttpClientTest.AnswersKeepStatusTypeAndBodyApartFromErrors")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("invalid nullptr parameter")) << errors.toStdString();
}
