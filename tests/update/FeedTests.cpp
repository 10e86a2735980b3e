/*
 * Drives the feed downloader against a local HTTPS test server and checks both directions: the
 * request it sends and what it makes of the answer. The fixture turns the callback-based fetch
 * into a blocking call, so a test sets a reply, fetches, then inspects the returned feed, the
 * error and the requests the server recorded. Tests that need no server call the static parsing,
 * escaping and error-building functions directly. The host object and the stored defaults are
 * shared with the code under test, which is how expected names, versions and ids are obtained.
 */
#include "UpdateTestEnvironment.h"
#include "platform/core/DispatchQueue.h"
#include "tests/support/MainQueue.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/feed/ZQUpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <optional>

using platform::Error;
using qmotest::HttpsTestServer;

namespace {

// What the completion handler delivered. An empty error means success. The feed is expected even
// alongside an error, so a null feed marks a default-built Outcome, the value fetch() falls back
// to when no answer came.
struct Outcome {
    std::shared_ptr<ZQUpdateFeed> feed;
    std::optional<Error> error;
};

class FeedTest : public UpdateServerTest {
protected:
    // Blocks until the handler has run. Leaving out both parameters and profile gives a GET with a
    // query; passing them gives a POST with a JSON body.
    Outcome fetch(const std::optional<QUrl>& url, const std::optional<QVariantMap>& parameters = {},
                  const std::optional<ZQUpdateSystemProfile>& profile = {})
    {
        // Optional so that "handler not called yet" differs from "called with a null feed". The
        // mutex covers both the handler's write and the polling read, so the wait does not depend
        // on which thread the handler runs on.
        std::optional<Outcome> outcome;
        std::mutex mutex;
        ZQUpdateFeed::fetchFeedAtURL(
            url, parameters, profile,
            [&](const std::shared_ptr<ZQUpdateFeed>& feed, const std::optional<Error>& error) {
                const std::lock_guard lock(mutex);
                outcome = Outcome{feed, error};
            });
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // so cannot be used in a function that returns an Outcome.
        EXPECT_TRUE(waitUntil([&] {
            const std::lock_guard lock(mutex);
            return outcome.has_value();
        }));
        return outcome.value_or(Outcome{});
    }

    // The reply has to be in place before the fetch starts, since the request may be answered at
    // once.
    Outcome answer(const HttpsTestServer::Reply& reply)
    {
        server.setReply(reply);
        return fetch(server.url(QStringLiteral("/feed")));
    }

    // Reads the id from the stored defaults rather than from the request, so tests can compare the
    // two. Nothing stored gives an empty string, which the length check in the query test would
    // catch.
    QString uuid() const { return defaults()->string(ZQUpdatePrefAnonymousUUIDKey).value_or(QString()); }
};

QByteArray update(const char* build, const char* extra = "")
{
    return QByteArray(R"({"build": ")") + build + R"(", "downloadURL": "https://example.com/)" + build +
           R"(.zip")" + extra + "}";
}

} // namespace

TEST_F(FeedTest, QueryHasTheExactForm)
{
    server.setReply({200, "application/json", "{}", {}});
    // Escaped up front because the recorded target is compared in its percent-encoded form.
    const QString name = EscapeForURL(ZQUpdateHost::host().name());
    ASSERT_TRUE(fetch(server.url(QStringLiteral("/feed"))).feed);
    // Checked only after the first fetch, by which time an id must have been stored. 36 characters
    // are 32 hex digits plus four hyphens.
    ASSERT_EQ(uuid().size(), 36);
    EXPECT_EQ(uuid(), uuid().toUpper());
    // Changes the shared host, so the next fetch picks up the new version. The last character is
    // two bytes in UTF-8, C3 A4, and therefore becomes %C3%A4.
    ZQUpdateHost::host().setVersion(QStringLiteral("1.0 b\n&x=\u00e4"));
    ASSERT_TRUE(fetch(server.url(QStringLiteral("/feed?track=beta"))).feed);

    // Fatal, because the lines below index both requests.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_TRUE(server.requests()[0].body.isEmpty());
    // Compares the whole target, which fixes the order of the parameters as well as their values.
    EXPECT_EQ(QString::fromUtf8(server.requests()[0].target),
              "/feed?appName=" + name + "&appVersion=100&anonymousUUID=" + uuid());
    // The same id again, and a query that was there already gets an ampersand; control characters,
    // blanks, ampersands and non-ASCII are escaped.
    EXPECT_EQ(QString::fromUtf8(server.requests()[1].target),
              "/feed?track=beta&appName=" + name +
                  "&appVersion=1.0%20b%0A%26x%3D%C3%A4&anonymousUUID=" + uuid());
}

TEST(Feed, EscapeForURL)
{
    // Letters, digits and - . _ ~ pass unchanged; the other characters here become one %XX per
    // UTF-8 byte, with upper-case hex digits. The euro sign takes three bytes, E2 82 AC, hence
    // %E2%82%AC.
    const std::pair<QString, QString> cases[] = {
        {"plain-text_1.2~", "plain-text_1.2~"},
        {"!*'();:@&=+$,/?%#[] ", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"},
        {"My App & Co", "My%20App%20%26%20Co"},
        {"\u00e4\u20ac", "%C3%A4%E2%82%AC"},
        {QString::fromLatin1("a\nb\tc\x7f\x01"), "a%0Ab%09c%7F%01"},
        {"", ""},
    };
    for (const auto& [input, escaped] : cases)
        EXPECT_EQ(EscapeForURL(input), escaped) << input.toStdString();
}

TEST_F(FeedTest, ProfileAndParametersGoInAPostBody)
{
    server.setReply({200, "application/json", "{}", {}});
    // Sets just two values, so that the check for OSBuild below can show that unset ones are left
    // out of the body instead of being sent empty.
    ZQUpdateSystemProfile profile;
    profile.setOSVersion(QStringLiteral("12.5"));
    profile.setRAM(16384);
    // Each entry exercises a different conversion to JSON: nested list, nested map, fraction, text
    // and date. The appName entry collides on purpose with a key that the feed code fills in
    // itself.
    const QVariantMap parameters{{"list", QVariantList{1, "two"}},
                                 {"map", QVariantMap{{"k", true}}},
                                 {"number", 3.5},
                                 {"text", "a & b"},
                                 {"date", QDate(2026, 1, 2)},
                                 {"appName", "overwritten"}};
    ASSERT_FALSE(fetch(server.url(QStringLiteral("/feed")), parameters, profile).error);
    ASSERT_EQ(server.requests().size(), 1);
    const HttpsTestServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("systemProfile").toObject().value("OSVersion").toString(), "12.5");
    // The amount goes in as a number but arrives as a string; toString() on a JSON number would
    // give an empty string and fail here.
    EXPECT_EQ(body.value("systemProfile").toObject().value("RAM").toString(), "16384");
    EXPECT_FALSE(body.value("systemProfile").toObject().contains("OSBuild"));
    EXPECT_EQ(body.value("list").toArray().at(1).toString(), "two");
    EXPECT_TRUE(body.value("map").toObject().value("k").toBool());
    EXPECT_EQ(body.value("number").toDouble(), 3.5);
    // Unlike the query, the body carries text without percent escapes.
    EXPECT_EQ(body.value("text").toString(), "a & b");
    // Only the type is pinned: JSON has no date type, so the value must have been turned into
    // text.
    EXPECT_TRUE(body.value("date").isString());
    // The host's own name wins over the caller's "overwritten", so parameters cannot replace the
    // built-in values.
    EXPECT_EQ(body.value("appName").toString(), ZQUpdateHost::host().name());
    EXPECT_EQ(body.value("appVersion").toString(), "100");
    EXPECT_EQ(body.value("anonymousUUID").toString(), uuid());
    // A line break followed by at least two blanks appears only when the JSON is indented, so this
    // holds for wider indents too.
    EXPECT_TRUE(request.body.contains("\n  ")) << "pretty-printed";
}

TEST_F(FeedTest, ABodyThatCannotBeEncodedEndsTheCheckWithAnError)
{
    // The bytes FF FE are not valid UTF-8, so they have no direct form as JSON text.
    const Outcome outcome =
        fetch(server.url(QStringLiteral("/feed")), QVariantMap{{"bytes", QByteArray("\xff\xfe")}});
    ASSERT_TRUE(outcome.feed);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "ZQUpdater");
    EXPECT_EQ(outcome.error->localizedFailureReason(), "The update information could not be encoded.");
    // The failure must come before anything is sent; a request with the value silently dropped
    // would show up here.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FeedTest, AnswersAsATable)
{
    // Only one update is expected from this feed: 90 is below the host's version 100, and 130 sits
    // in the beta track, which updates() does not include here. The post counts as no update,
    // while both tracks are still listed.
    const QByteArray good = R"({"release": [)" + update("120") + "," + update("90") +
                            R"(, {"type": "post", "title": "News", "postURL": "https://example.com/news"}],
                                "beta": [)" +
                            update("130") + "]}";
    // The second item has a link but no version, so it is skipped without failing the feed. The
    // sparkle prefix is not declared in this document, and it must be read all the same.
    const QByteArray rss = R"(<?xml version="1.0"?><rss><channel><item><title> Two </title>
        <sparkle:version>120</sparkle:version><enclosure url="https://example.com/a.zip"/></item>
        <item><title>No version</title><link>https://example.com</link></item></channel></rss>)";
    const QString invalid = "The format of the update feed is invalid.";
    // One row of the table. The two counts are compared only when reason is empty; rows that
    // expect an error leave them at 0.
    struct Case {
        const char* what;
        HttpsTestServer::Reply reply;
        std::optional<QString> reason; // none: no error
        int releaseUpdates = 0, tracks = 0;
    };
    // Two kinds of bad element behave differently. An object that lacks keys is skipped, so of
    // four elements only build 140 remains, whereas an element that is no object at all, such as
    // the number 1, rejects the whole feed. The charset row reuses the good body, so the content
    // type alone decides its result. Statuses 204 and 304 count as errors although they report no
    // failure, and the last row is a single byte over the limit.
    const Case cases[] = {
        {"good JSON", {200, "application/json", good, {}}, std::nullopt, 1, 2},
        {"elements that lack required keys are skipped",
         {200,
          "application/json",
          R"({"release": [{"downloadURL": "https://x/y"}, {"build": "150"}, {"type": "post"},)" +
              update("140") + "]}",
          {}},
         std::nullopt,
         1,
         1},
        {"good RSS", {200, "application/rss+xml", rss, {}}, std::nullopt, 1, 1},
        {"JSON with a charset is read as RSS", {200, "application/json; charset=utf-8", good, {}}, invalid},
        {"top-level array", {200, "application/json", "[]", {}}, invalid},
        {"track that is a string", {200, "application/json", R"({"release": "x"})", {}}, invalid},
        {"element that is a number", {200, "application/json", R"({"release": [1]})", {}}, invalid},
        {"garbage JSON", {200, "application/json", "{\"release\": [", {}}, invalid},
        {"garbage XML", {200, "text/xml", "\x01\xff<rss", {}}, invalid},
        {"not found",
         {404, "text/html", "gone", {}},
         "An http status of 404 occurred when accessing the feed."},
        {"server error",
         {500, "text/plain", "", {}},
         "An http status of 500 occurred when accessing the feed."},
        {"no content", {204, "", "", {}}, "An http status of 204 occurred when accessing the feed."},
        {"not modified", {304, "", "", {}}, "An http status of 304 occurred when accessing the feed."},
        {"over the cap",
         {200, "application/json", QByteArray(ZQUpdateFeed::MaximumAnswerSize + 1, ' '), {}},
         "An error occurred during the download."},
    };
    for (const Case& c : cases) {
        const Outcome outcome = answer(c.reply);
        ASSERT_TRUE(outcome.feed) << c.what;
        if (!c.reason) {
            // The streamed text is evaluated only when the check fails, that is when an error is
            // present, so dereferencing it here is valid.
            EXPECT_FALSE(outcome.error)
                << c.what << ": " << outcome.error->localizedFailureReason().toStdString();
            ASSERT_TRUE(outcome.feed->releaseTracks()) << c.what;
            EXPECT_EQ(outcome.feed->releaseTracks()->size(), c.tracks) << c.what;
            EXPECT_EQ(outcome.feed->updates().size(), c.releaseUpdates) << c.what;
            continue;
        }
        ASSERT_TRUE(outcome.error) << c.what;
        EXPECT_EQ(outcome.error->domain(), "ZQUpdater") << c.what;
        // The code stays 0 even for HTTP failures; the status number is found only in the reason
        // text.
        EXPECT_EQ(outcome.error->code(), 0) << c.what;
        EXPECT_EQ(outcome.error->localizedFailureReason(), *c.reason) << c.what;
        // After a failure the tracks are absent rather than an empty map, while updates() can
        // still be called and gives an empty list.
        EXPECT_FALSE(outcome.feed->releaseTracks()) << c.what;
        EXPECT_TRUE(outcome.feed->updates().isEmpty()) << c.what;
    }
}

TEST_F(FeedTest, GoodJsonFillsTracksUpdatesAndPosts)
{
    const Outcome outcome =
        answer({200,
                "application/json",
                R"({"release": [{"build": "120", "version": "1.2", "title": "One", "description": "d",
             "date": "2026-02-01 10:00:00", "downloadURL": "https://example.com/u.zip",
             "releaseNotesURL": "https://example.com/notes", "webpageURL": "http://example.com/page",
             "minSystemVersion": "1.0", "minBuild": "50"},
            {"build": "121", "webpageURL": "https://example.com/only-page"},
            {"type": "post", "title": "News", "date": "2026-02-02 08:00:00", "postURL": "https://example.com/p"}]})",
                {}});
    ASSERT_FALSE(outcome.error);
    const QList<std::shared_ptr<ZQUpdate>> updates = outcome.feed->updates();
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[0]->displayVersion(), "1.2");
    EXPECT_EQ(updates[0]->fileURL(), QUrl("https://example.com/u.zip"));
    EXPECT_EQ(updates[0]->linkURL(), QUrl("http://example.com/page"));
    EXPECT_EQ(updates[0]->releaseNotesURL(), QUrl("https://example.com/notes"));
    // The feed's date names no zone. 10:00 is expected to come out as 18:00 UTC, so it is read as
    // a time eight hours behind UTC.
    EXPECT_EQ(updates[0]->date(), QDateTime(QDate(2026, 2, 1), QTime(18, 0), QTimeZone::utc()));
    // With no "version" key the build number is shown instead. This element also has no download
    // address and is accepted for its web page alone.
    EXPECT_EQ(updates[1]->displayVersion(), "121");
    EXPECT_FALSE(updates[1]->fileURL());
    const std::shared_ptr<const ZQUpdateTrack> release = outcome.feed->releaseTracks()->value("release");
    ASSERT_EQ(release->posts().size(), 1);
    // The identifier is made from the date, as the feed wrote it, and the title; the address of
    // the post is not part of it.
    EXPECT_EQ(release->posts()[0]->identifier(),
              (QVariantMap{{"date", "2026-02-02 08:00:00"}, {"title", "News"}}));
    // Compares pointers, so the track must hand out the same object as updates(). Build 121 beats
    // 120 even though it offers only a page and no file.
    EXPECT_EQ(release->recommendedUpdate(), updates[1]);
}

TEST_F(FeedTest, PlainHttpIsRefusedAndUnsafeLinksAreLeftOut)
{
    // Uses the test server's own port, so the refusal is due to the scheme and not to an address
    // where nothing listens.
    const QUrl plain(QStringLiteral("http://127.0.0.1:%1/feed").arg(server.port()));
    const Outcome refused = fetch(plain);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->localizedDescription(),
              "The update feed could not be downloaded. Check the website for updates.");
    EXPECT_EQ(refused.error->localizedFailureReason(), "Only secure (https) addresses are fetched.");
    EXPECT_TRUE(server.requests().isEmpty());

    // A link with an unaccepted scheme is dropped by itself; the element that holds it stays. The
    // raw string needs the json delimiter because the script link contains a parenthesis followed
    // by a quote, which would end a plain one.
    const Outcome json =
        answer({200,
                "application/json",
                R"json({"release": [{"build": "120", "downloadURL": "http://example.com/u.zip",
                                     "releaseNotesURL": "http://example.com/notes", "webpageURL": "javascript:alert(1)"},
                                    {"type": "post", "postURL": "file:///etc/passwd"}]})json",
                {}});
    ASSERT_FALSE(json.error);
    ASSERT_EQ(json.feed->updates().size(), 1);
    const std::shared_ptr<ZQUpdate> item = json.feed->updates()[0];
    EXPECT_FALSE(item->fileURL());
    EXPECT_FALSE(item->releaseNotesURL());
    EXPECT_FALSE(item->linkURL());
    // The post is still counted although its address was dropped: having the key is enough to be
    // kept.
    ASSERT_EQ(json.feed->releaseTracks()->value("release")->posts().size(), 1);
    EXPECT_FALSE(json.feed->releaseTracks()->value("release")->posts()[0]->postURL());

    // The same rule through the RSS reader: the item survives with neither a file nor a link.
    const Outcome rss = answer({200,
                                "application/rss+xml",
                                R"(<rss><channel><item><sparkle:version>120</sparkle:version>
                                   <enclosure url="http://example.com/a.zip"/><link>ftp://example.com</link>
                                   </item></channel></rss>)",
                                {}});
    ASSERT_FALSE(rss.error);
    ASSERT_EQ(rss.feed->updates().size(), 1);
    EXPECT_FALSE(rss.feed->updates()[0]->fileURL());
    EXPECT_FALSE(rss.feed->updates()[0]->linkURL());
}

TEST_F(FeedTest, RssEnclosureOverridesTheItem)
{
    // The item says version 110 and its enclosure 125, and the enclosure must win. The title is
    // padded with line breaks to show trimming, and the description is wrapped in CDATA to show
    // that its markup is kept. The second item, 99, is below the host's 100 and drops out.
    const Outcome outcome = answer({200,
                                    "application/rss+xml",
                                    R"(<?xml version="1.0"?>
         <rss xmlns:sparkle="http://www.example.com/xml-namespaces/sparkle"><channel><item>
           <title>
             Release
           </title><description><![CDATA[<b>new</b>]]></description><pubDate>2026-02-01 10:00:00</pubDate>
           <sparkle:version>110</sparkle:version><sparkle:extra>x</sparkle:extra>
           <sparkle:releaseNotesLink>https://example.com/notes</sparkle:releaseNotesLink>
           <enclosure url="https://example.com/a.zip" sparkle:version="125" sparkle:shortVersionString="1.25"
                      sparkle:minimumSystemVersion="1.0"/>
         </item><item><sparkle:version>99</sparkle:version><link>https://example.com</link></item></channel></rss>)",
                                    {}});
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.feed->updates().size(), 1);
    const std::shared_ptr<ZQUpdate> item = outcome.feed->updates()[0];
    EXPECT_EQ(item->title(), "Release");
    EXPECT_EQ(item->itemDescription(), "<b>new</b>");
    EXPECT_EQ(item->version(), "125");
    EXPECT_EQ(item->displayVersion(), "1.25");
    EXPECT_EQ(item->minimumSystemVersion(), "1.0");
    EXPECT_EQ(item->extra(), "x");
    EXPECT_EQ(item->dateString(), "2026-02-01 10:00:00");
    EXPECT_EQ(item->releaseNotesURL(), QUrl("https://example.com/notes"));
    // RSS has no track names here, so its items are filed under "release", the same key the JSON
    // feeds use.
    EXPECT_EQ(outcome.feed->releaseTracks()->keys(), QStringList{"release"});
}

TEST(Feed, ElementsLackingRequiredValuesGiveTheirReasons)
{
    // read returns true when the element was refused, meaning the parser gave back nothing, and
    // passes on the parser's explanation through the pointer.
    struct Case {
        std::function<bool(QString*)> read;
        QString reason;
    };
    // In each update pair the first dictionary lacks the build or version, and the second has it
    // but no address, so it gets past the first check and reaches the next one.
    const Case cases[] = {
        {[](QString* r) {
             return !ZQUpdateFeed::json_updateFromDictionary({{"title", "t"}}, r);
         },
         "Updates lacks 'build' attribute"},
        {[](QString* r) {
             return !ZQUpdateFeed::json_updateFromDictionary({{"build", "1"}}, r);
         },
         "Update lacks download URL or a link."},
        {[](QString* r) {
             return !ZQUpdateFeed::json_postFromDictionary({{"title", "t"}}, r);
         },
         "Post lacks URL."},
        {[](QString* r) {
             return !ZQUpdateFeed::xml_updateFromDictionary({{"title", "t"}}, r);
         },
         "Feed item lacks sparkle:version attribute"},
        {[](QString* r) {
             return !ZQUpdateFeed::xml_updateFromDictionary({{"sparkle:version", "1"}}, r);
         },
         "Feed item lacks enclosure element with URL or a link element."},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a text left by the previous row cannot satisfy the comparison.
        QString reason;
        EXPECT_TRUE(c.read(&reason)) << c.reason.toStdString();
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(Feed, ErrorBuildersKeepTheirTexts)
{
    using platform::LocalizedDescriptionKey;
    using platform::LocalizedFailureReasonErrorKey;
    // These errors step through the fallbacks for the reason text: the error's own reason, then
    // the description of the underlying error, then that error's domain and code, as in "(Inner,
    // 7)", and last a sentence without details.
    const Error withReason("NSURLErrorDomain", -1001, {{LocalizedFailureReasonErrorKey, "slow"}});
    const Error withUnderlying(
        "NSURLErrorDomain", -1,
        {{platform::UnderlyingErrorKey,
          QVariant::fromValue(Error("Inner", 7, {{LocalizedDescriptionKey, "inner text"}}))}});
    const Error withBareUnderlying("NSURLErrorDomain", -1,
                                   {{platform::UnderlyingErrorKey, QVariant::fromValue(Error("Inner", 7))}});
    EXPECT_EQ(ZQUpdateFeed::errorForLoading(withReason).localizedFailureReason(), "slow");
    EXPECT_EQ(ZQUpdateFeed::errorForLoading(withUnderlying).localizedFailureReason(),
              "An error (inner text) occurred during the download.");
    EXPECT_EQ(ZQUpdateFeed::errorForLoading(withBareUnderlying).localizedFailureReason(),
              "An error (Inner, 7) occurred during the download.");
    EXPECT_EQ(ZQUpdateFeed::errorForLoading(Error("NSURLErrorDomain", -1)).localizedFailureReason(),
              "An error occurred during the download.");
    // The original error stays attached, so its domain and code are not lost behind the new text.
    EXPECT_EQ(ZQUpdateFeed::errorForLoading(withReason).underlyingError(), withReason);
    // The description differs by stage: "downloaded" for loading, "retrieved" for an HTTP status,
    // "processed" for a bad format.
    EXPECT_EQ(ZQUpdateFeed::errorForHTTPStatus(304).localizedDescription(),
              "The update feed could not be retrieved. Check the website for updates.");
    EXPECT_EQ(ZQUpdateFeed::errorForInvalidFormat().localizedDescription(),
              "The update feed could not be processed. Check the website for updates.");
}
