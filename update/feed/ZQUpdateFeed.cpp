/*
 * Builds one request to the update feed, sends it, and turns the answer into tracks of updates and
 * posts that fit this build and system. Control runs from fetch() through URLWithParameters() and
 * requestBody() to the shared HTTP client, then through a JSON or XML reader into read(), and ends
 * in completedWithError(), as does every failure on the way. The static readers touch no feed
 * state; read() alone stores their result, and does so before the handler runs. A feed must be
 * owned by a shared_ptr before fetch() is called, and it holds a reference to itself until
 * completion.
 */
#include "update/feed/ZQUpdateFeed.h"

#include "logging/ZQLog.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlPolicy.h"
#include "update/ZQUpdateHost.h"
#include "update/ZQUpdatePreferenceKeys.h"
#include "update/ZQUpdater.h"
#include "update/ZQUpdaterErrorDomain.h"

#include <QDebug>
#include <QUuid>
#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

using platform::Error;
using platform::Result;
using OrderedJson = nlohmann::ordered_json;

namespace {

// The track whose contents read() copies into the feed's own updates and recommended update. An
// XML feed names no tracks, so its items are all filed under this name.
const QString ReleaseTrack = QStringLiteral("release");

const platform::DispatchQueue& callbackQueue()
{
    // One queue serves all feeds in the process, so a completion handler that blocks also delays
    // the answers of other feeds. It is created on first use.
    static const platform::DispatchQueue queue(QStringLiteral("ZQUpdateFeed"));
    return queue;
}

// The description is a lookup text and is localized here; the reason is used as given, so callers
// localize it first. The code is 0 for each error made here, so errors can be told apart only by
// their texts and the underlying error.
Error updaterError(const char* description, const QString& reason,
                   const std::optional<Error>& underlying = {})
{
    QVariantMap info{{platform::LocalizedDescriptionKey, platform::localized(description)},
                     {platform::LocalizedFailureReasonErrorKey, reason}};
    if (underlying)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*underlying));
    return Error(ZQUpdaterErrorDomain, 0, info);
}

// Gives nothing both for a missing key and for a value that is not a string. An empty string still
// counts as present, so callers that need content test for it themselves.
std::optional<QString> text(const QVariantMap& element, const QString& key)
{
    const QVariant value = element.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString describe(const QVariant& value)
{
    QString description;
    QDebug(&description).noquote().nospace() << value;
    return description;
}

// Fetched addresses must be https; pages handed to the desktop http or https. Anything else is left
// out, and the item keeps the rest of what it says.
std::optional<QUrl> address(const std::optional<QString>& value, bool isFetched)
{
    // An absent value is normal for an optional address and is not logged, unlike one whose scheme
    // is refused.
    if (!value)
        return std::nullopt;
    const QUrl url(value->trimmed(), QUrl::StrictMode);
    if (isFetched ? platform::UrlPolicy::isSecureUrl(url) : platform::UrlPolicy::isWebLink(url))
        return url;
    // Only the scheme goes to the log, cut to 16 characters, so the feed cannot fill the log with
    // a long text and the rest of the address stays out of it.
    ZQLog(2, "Feed item address left out: scheme \"%s\" is not allowed here",
          url.scheme().left(16).toUtf8().constData());
    return std::nullopt;
}

// Callers that do not need the reason pass null, as both feed readers do.
void setFailure(QString* failureReason, const char* reason)
{
    if (failureReason)
        *failureReason = QString::fromUtf8(reason);
}

// Works for updates and posts alike, since both have these four setters. A bound the element lacks
// is set to nothing instead of to an empty string.
template <typename Item>
void readBounds(Item& item, const QVariantMap& element)
{
    item.setMinimumSystemVersion(text(element, QStringLiteral("minSystemVersion")));
    item.setMaximumSystemVersion(text(element, QStringLiteral("maxSystemVersion")));
    item.setMinimumAppBuild(text(element, QStringLiteral("minBuild")));
    item.setMaximumAppBuild(text(element, QStringLiteral("maxBuild")));
}

// The comparison works on plain base pointers, so its answer is matched back to the shared
// pointers by identity. The result keeps the order of the given items and shares ownership of
// them. The raw pointers stay valid because the list holds the items throughout.
template <typename Pointer>
QList<Pointer> relevant(const QList<Pointer>& items, const QString& appBuild, const QString& osVersion,
                        const ZQUpdateVersionComparator& comparator)
{
    std::vector<const ZQUpdateItem*> all;
    for (const auto& item : items)
        all.push_back(item.get());
    const std::vector<const ZQUpdateItem*> kept =
        ZQUpdaterVersionComparison::relevantItems(all, appBuild, osVersion, comparator);
    QList<Pointer> result;
    for (const auto& item : items) {
        if (std::find(kept.begin(), kept.end(), item.get()) != kept.end())
            result.append(item);
    }
    return result;
}

// Only the string members of an element are read; the feed gives strings.
QVariantMap stringMembers(const nlohmann::json& object)
{
    // A number or nested object is dropped as if it were missing: {"build": 42} yields no build,
    // and the update is then refused, while {"build": "42"} is accepted.
    QVariantMap element;
    for (const auto& [key, value] : object.items()) {
        if (value.is_string())
            element.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return element;
}

// Declared ahead because maps and values convert each other recursively.
std::optional<OrderedJson> toJson(const QVariant& value);

std::optional<OrderedJson> mapToJson(const QVariantMap& map)
{
    OrderedJson object = OrderedJson::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        std::optional<OrderedJson> member = toJson(it.value());
        // One member that cannot be converted voids the whole map, so the caller never sends a map
        // with silent gaps.
        if (!member)
            return std::nullopt;
        object[it.key().toStdString()] = std::move(*member);
    }
    return object;
}

// Nothing as the result means that the type has no JSON form; this differs from a JSON null, which
// an invalid or null variant gives. Lists follow the same rule as maps: one bad element voids the
// list at any depth.
std::optional<OrderedJson> toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return OrderedJson(nullptr);
    case QMetaType::QVariantMap:
        return mapToJson(value.toMap());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        OrderedJson array = OrderedJson::array();
        for (const QVariant& element : value.toList()) {
            std::optional<OrderedJson> converted = toJson(element);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case QMetaType::QString:
        return OrderedJson(value.toString().toStdString());
    // Bytes go out as they are; text that is not UTF-8 then fails the encoding.
    case QMetaType::QByteArray:
        return OrderedJson(value.toByteArray().toStdString());
    case QMetaType::Bool:
        return OrderedJson(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return OrderedJson(value.toLongLong());
    // Unsigned types are kept apart from the signed ones so that values above the signed 64-bit
    // maximum do not turn negative.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return OrderedJson(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return OrderedJson(value.toDouble());
    default:
        return std::nullopt;
    }
}

// A parameter value: JSON when it converts, otherwise its description.
OrderedJson parameterValue(const QVariant& value)
{
    // The fallback applies to the whole parameter: a list of two strings and a date goes out as
    // one descriptive string, not as an array with the date replaced, since dates have no case in
    // toJson().
    if (std::optional<OrderedJson> converted = toJson(value))
        return *converted;
    return OrderedJson(describe(value).toStdString());
}

// Both lists are filtered with the same build, system version and comparator before the track is
// made, so a track never holds items that were ruled out.
std::shared_ptr<const ZQUpdateTrack> makeTrack(const QString& name,
                                               const QList<std::shared_ptr<ZQUpdate>>& updates,
                                               const QList<std::shared_ptr<const ZQUpdatePost>>& posts,
                                               const QString& appBuild, const QString& osVersion,
                                               const ZQUpdateVersionComparator& comparator)
{
    return std::make_shared<const ZQUpdateTrack>(name, relevant(updates, appBuild, osVersion, comparator),
                                                 relevant(posts, appBuild, osVersion, comparator));
}

// The reader must stand on the start of an item; on return it stands on that item's end, unless
// the XML is broken. Child elements are keyed by their qualified name, and when a name occurs
// twice the later one replaces the earlier.
QVariantMap readItem(QXmlStreamReader& reader)
{
    QVariantMap item;
    while (reader.readNextStartElement()) {
        const QString name = reader.qualifiedName().toString();
        // The enclosure carries its data in attributes, so it is stored as a nested map, while
        // other children are stored as trimmed text. xml_updateFromDictionary() tells the two
        // apart by the variant's type.
        if (name == u"enclosure") {
            QVariantMap attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            item.insert(name, attributes);
            // Reading attributes does not move the reader. Without this skip, the next call would
            // look for children inside the enclosure and end the loop at its end tag, losing the
            // rest of the item.
            reader.skipCurrentElement();
        } else {
            // Markup inside a child, such as a bold word in a description, contributes its text;
            // the reader's default would raise an error and so fail the whole feed.
            item.insert(name, reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
        }
    }
    return item;
}

} // namespace

QString EscapeForURL(const QString& string)
{
    // The percent sign is in the list, so text that is already encoded gets encoded again; pass
    // raw text only. Example: "a b&ü" becomes "a%20b%26%C3%BC", because ü is two bytes in UTF-8.
    static constexpr char Reserved[] = "!*'();:@&=+$,/?%#[] ";
    QString escaped;
    for (const char c : string.toUtf8()) {
        // Bytes of 0x80 and above may be negative as plain char, which would spoil the range test
        // and the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // The range test must come first: strchr also finds the terminating zero, so a zero byte
        // has to be caught before it. Bytes below 0x10 are padded to two digits, for example %0A.
        if (byte < 0x20 || byte >= 0x7f || std::strchr(Reserved, c) != nullptr)
            escaped += u'%' + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        else
            escaped += QLatin1Char(c);
    }
    return escaped;
}

// A missing address becomes an empty QUrl, which URLWithParameters() reports as an error later, so
// construction itself does not fail.
ZQUpdateFeed::ZQUpdateFeed(const std::optional<QUrl>& url, const std::optional<QVariantMap>& parameters,
                           const std::optional<ZQUpdateSystemProfile>& profile, CompletionHandler handler)
    : m_completionHandler(std::move(handler))
    , m_url(url.value_or(QUrl()))
    , m_profile(profile)
    , m_extraParams(parameters)
{}

std::shared_ptr<ZQUpdateFeed> ZQUpdateFeed::create(const std::optional<QUrl>& url,
                                                   const std::optional<QVariantMap>& parameters,
                                                   const std::optional<ZQUpdateSystemProfile>& profile,
                                                   CompletionHandler handler)
{
    // The constructor is private, which keeps make_shared out and makes this the way to get a
    // feed. It guarantees the shared ownership that shared_from_this() in fetch() relies on.
    return std::shared_ptr<ZQUpdateFeed>(new ZQUpdateFeed(url, parameters, profile, std::move(handler)));
}

void ZQUpdateFeed::fetchFeedAtURL(const std::optional<QUrl>& url,
                                  const std::optional<QVariantMap>& parameters,
                                  const std::optional<ZQUpdateSystemProfile>& profile,
                                  CompletionHandler handler)
{
    // The temporary pointer is gone after this statement; the feed lives on through m_self and the
    // queued callbacks.
    create(url, parameters, profile, std::move(handler))->fetch();
}

// The first call makes an id and stores it in the user defaults; later calls return the stored
// one, so the query and the body of a request carry the same id. An empty stored value counts as
// none and is replaced.
QString ZQUpdateFeed::anonymousUUID()
{
    const std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    if (const std::optional<QString> stored = defaults->string(ZQUpdatePrefAnonymousUUIDKey);
        stored && !stored->isEmpty())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults->setValue(ZQUpdatePrefAnonymousUUIDKey, made);
    return made;
}

Result<QUrl> ZQUpdateFeed::URLWithParameters() const
{
    if (!m_url.isValid() || m_url.isEmpty())
        return platform::UrlError::make(platform::UrlError::BadURL, m_url,
                                        platform::localized("No update feed address is set."));
    const ZQUpdateHost& host = ZQUpdateHost::host();
    const QString pairs = platform::format(QStringLiteral("%@=%@&%@=%@&%@=%@"), QStringLiteral("appName"),
                                           EscapeForURL(host.name()), QStringLiteral("appVersion"),
                                           EscapeForURL(host.version()), QStringLiteral("anonymousUUID"),
                                           EscapeForURL(anonymousUUID()));
    const QString text =
        platform::format(QStringLiteral("%@%@%@"), m_url.toString(QUrl::FullyEncoded),
                         m_url.hasQuery() ? QStringLiteral("&") : QStringLiteral("?"), pairs);
    // Tolerant parsing copes with characters that EscapeForURL() leaves alone, such as quotation
    // marks or angle brackets in the application's name; strict parsing would refuse them.
    const QUrl url(text, QUrl::TolerantMode);
    // A relative address or one without a host can still be valid to QUrl, so both are tested
    // separately before anything is sent.
    if (!url.isValid() || url.host().isEmpty() || url.isRelative())
        return platform::UrlError::make(platform::UrlError::BadURL, m_url,
                                        platform::localized("The update feed address is not valid."));
    return url;
}

// The steps build on their order: profile, parameters, the test for an empty body, then the three
// identifying members. A parameter called systemProfile therefore replaces the profile, while one
// called appName is overwritten by the host's name.
Result<std::optional<QByteArray>> ZQUpdateFeed::requestBody() const
{
    OrderedJson body = OrderedJson::object();
    if (m_profile) {
        OrderedJson profile = OrderedJson::object();
        for (const auto& [key, value] : m_profile->JSONDictionary())
            profile[key.toStdString()] = value.toStdString();
        // Set even when the profile has no entries, so a feed with a profile always has a body and
        // is sent as POST.
        body["systemProfile"] = std::move(profile);
    }
    const QVariantMap parameters = m_extraParams.value_or(QVariantMap());
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        body[it.key().toStdString()] = parameterValue(it.value());
    // This test must stay ahead of the identifying members; after them the body would never be
    // empty and each request would become a POST.
    if (body.empty())
        return std::optional<QByteArray>();
    const ZQUpdateHost& host = ZQUpdateHost::host();
    body["appName"] = host.name().toStdString();
    body["appVersion"] = host.version().toStdString();
    body["anonymousUUID"] = anonymousUUID().toStdString();
    try {
        // Output is indented by two spaces and keeps non-ASCII characters as UTF-8. The dump
        // throws on text that is not valid UTF-8, which byte array parameters can bring in.
        return std::optional<QByteArray>(QByteArray::fromStdString(body.dump(2, ' ', false)));
    } catch (const nlohmann::json::exception& exception) {
        // The keys only: the values hold the installation's identifiers.
        QStringList keys;
        for (const auto& [key, value] : body.items())
            keys.append(QString::fromStdString(key));
        ZQLog(1, "ERROR making json string for update info");
        ZQLog(1, "%s", keys.join(QStringLiteral(", ")).toUtf8().constData());
        return platform::UrlError::make(
            platform::UrlError::Unknown, m_url,
            platform::localized("The update information could not be encoded."),
            Error(QStringLiteral("JSON"), exception.id,
                  {{platform::LocalizedDescriptionKey, QString::fromUtf8(exception.what())}}));
    }
}

void ZQUpdateFeed::fetch()
{
    // Keeps the feed alive even if the caller drops its pointer at once. The cycle is broken in
    // completedWithError(), so each path below must end there or the feed leaks.
    m_self = shared_from_this();
    const Result<QUrl> url = URLWithParameters();
    // A bad address skips the body and passes its error on, so one branch below handles both
    // failures.
    const Result<std::optional<QByteArray>> body =
        url ? requestBody() : Result<std::optional<QByteArray>>(url.error());
    if (!body) {
        // Queued instead of called directly, so that the handler does not run inside fetch() on
        // the caller's thread and callers see the same order of events as with a network failure.
        callbackQueue().async([self = shared_from_this(), error = errorForLoading(body.error())] {
            self->completedWithError(error);
        });
        return;
    }
    platform::HttpRequest request;
    request.url = *url;
    request.timeout = platform::HttpRequest::DefaultTimeout;
    request.maximumBodySize = MaximumAnswerSize;
    // Without a body, the request keeps its default method and gets no content type.
    if (*body) {
        request.method = QByteArrayLiteral("POST");
        request.body = **body;
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    platform::HttpClient::shared().send(
        request, callbackQueue(), [self = shared_from_this()](const Result<platform::HttpResponse>& answer) {
            // The order matters: the answer may be read only once it is known to exist. Any status
            // but 200 is an error, including other 2xx codes, and its body is not looked at. The
            // content type is compared exactly; whatever is not JSON, even an empty type, goes to
            // the XML reader.
            if (!answer)
                self->completedWithError(errorForLoading(answer.error()));
            else if (answer->statusCode != 200)
                self->completedWithError(errorForHTTPStatus(answer->statusCode));
            else if (answer->contentType == "application/json")
                self->parseJSONData(answer->body);
            else
                self->parseXMLData(answer->body);
        });
}

void ZQUpdateFeed::parseJSONData(const QByteArray& data)
{
    const ZQUpdateHost& host = ZQUpdateHost::host();
    read(readJSONData(data, host.version(), host.systemVersionString(),
                      ZQUpdater::sharedUpdater().versionComparator()));
}

void ZQUpdateFeed::parseXMLData(const QByteArray& data)
{
    const ZQUpdateHost& host = ZQUpdateHost::host();
    read(readXMLData(data, host.version(), host.systemVersionString(),
                     ZQUpdater::sharedUpdater().versionComparator()));
}

void ZQUpdateFeed::read(const Result<Tracks>& tracks)
{
    if (!tracks) {
        completedWithError(tracks.error());
        return;
    }
    // Stays unset after a failure, so releaseTracks() distinguishes a feed that was not read from
    // one that was read and has no tracks.
    m_releaseTracks = *tracks;
    // A feed without a release track is not an error: updates() stays empty, and the handler still
    // finds the other tracks in releaseTracks().
    if (const std::shared_ptr<const ZQUpdateTrack> release = tracks->value(ReleaseTrack)) {
        m_updates = release->updates();
        m_recommendedUpdate = release->recommendedUpdate();
    }
    completedWithError(std::nullopt);
}

Result<ZQUpdateFeed::Tracks> ZQUpdateFeed::readJSONData(const QByteArray& data, const QString& appBuild,
                                                        const QString& osVersion,
                                                        const ZQUpdateVersionComparator& comparator)
{
    // Exceptions are switched off, so broken text gives a discarded value, tested next.
    const nlohmann::json root = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return errorForInvalidFormat();
    Tracks tracks;
    for (const auto& [name, elements] : root.items()) {
        // Structure is strict, content is lenient. A track that is not an array, or an element
        // that is not an object, rejects the whole feed: [{"build": "42", ...}, 7] fails because
        // of the 7. An object lacking required members is only left out, and the rest is kept.
        if (!elements.is_array())
            return errorForInvalidFormat();
        QList<std::shared_ptr<ZQUpdate>> updates;
        QList<std::shared_ptr<const ZQUpdatePost>> posts;
        for (const nlohmann::json& element : elements) {
            if (!element.is_object())
                return errorForInvalidFormat();
            const QVariantMap members = stringMembers(element);
            // An element with no type, or with one other than "post", is treated as an update. The
            // converters get null for the reason, so refused elements leave no trace here.
            if (text(members, QStringLiteral("type")) == QStringLiteral("post")) {
                if (std::shared_ptr<const ZQUpdatePost> post = json_postFromDictionary(members, nullptr))
                    posts.append(std::move(post));
            } else if (std::shared_ptr<ZQUpdate> update = json_updateFromDictionary(members, nullptr)) {
                updates.append(std::move(update));
            }
        }
        const QString trackName = QString::fromStdString(name);
        tracks.insert(trackName, makeTrack(trackName, updates, posts, appBuild, osVersion, comparator));
    }
    return tracks;
}

Result<ZQUpdateFeed::Tracks> ZQUpdateFeed::readXMLData(const QByteArray& data, const QString& appBuild,
                                                       const QString& osVersion,
                                                       const ZQUpdateVersionComparator& comparator)
{
    QXmlStreamReader reader(data);
    // Names then keep their prefix, as in "sparkle:version", which the lookups depend on, and a
    // feed that does not declare the prefix can still be read.
    reader.setNamespaceProcessing(false);
    // The names of the elements currently open, outermost first. Only an item lying exactly at
    // rss, channel, item is read; an element of the same name elsewhere is passed over.
    QStringList path;
    QList<std::shared_ptr<ZQUpdate>> updates;
    const QStringList itemPath{QStringLiteral("rss"), QStringLiteral("channel"), QStringLiteral("item")};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.append(reader.qualifiedName().toString());
            if (path != itemPath)
                continue;
            const QVariantMap item = readItem(reader);
            // readItem() has already consumed the item's end tag, so the branch for end elements
            // will not see it. Without this removal the path would stay at rss, channel, item, and
            // the next item would make it four long and be missed.
            path.removeLast();
            if (std::shared_ptr<ZQUpdate> update = xml_updateFromDictionary(item, nullptr))
                updates.append(std::move(update));
        } else if (reader.isEndElement() && !path.isEmpty()) {
            path.removeLast();
        }
    }
    // An error also ends the loop, so it is tested here. Updates read before the break are
    // discarded, not returned as a partial feed. Well-formed XML without items gives an empty
    // release track and no error.
    if (reader.hasError())
        return errorForInvalidFormat();
    return Tracks{{ReleaseTrack, makeTrack(ReleaseTrack, updates, {}, appBuild, osVersion, comparator)}};
}

std::shared_ptr<ZQUpdate> ZQUpdateFeed::json_updateFromDictionary(const QVariantMap& element,
                                                                  QString* failureReason)
{
    const std::optional<QString> build = text(element, QStringLiteral("build"));
    if (!build || build->isEmpty()) {
        setFailure(failureReason, "Updates lacks 'build' attribute");
        return nullptr;
    }
    const std::optional<QString> download = text(element, QStringLiteral("downloadURL"));
    const std::optional<QString> webpage = text(element, QStringLiteral("webpageURL"));
    // Tests only that an address was given. One that address() then refuses leaves its field
    // empty, but the update is kept.
    if (!download && !webpage) {
        setFailure(failureReason, "Update lacks download URL or a link.");
        return nullptr;
    }
    auto update = std::make_shared<ZQUpdate>();
    update->setTitle(text(element, QStringLiteral("title")).value_or(QString()));
    update->setItemDescription(text(element, QStringLiteral("description")).value_or(QString()));
    update->setDateString(text(element, QStringLiteral("date")).value_or(QString()));
    update->setVersion(*build);
    // The build serves for comparison and the version for display: build "1042" with version "2.1"
    // is shown as "2.1", and without a version as "1042".
    update->setDisplayVersion(text(element, QStringLiteral("version")).value_or(*build));
    update->setReleaseNotesURL(address(text(element, QStringLiteral("releaseNotesURL")), true));
    update->setFileURL(address(download, true));
    update->setLinkURL(address(webpage, false));
    readBounds(*update, element);
    // The date is derived from the string set above. An update without one is still returned; the
    // log entry is the only consequence.
    if (!update->date())
        ZQLog(6, "Update has no date: %s", describe(element).toUtf8().constData());
    return update;
}

std::shared_ptr<ZQUpdatePost> ZQUpdateFeed::json_postFromDictionary(const QVariantMap& element,
                                                                    QString* failureReason)
{
    // Only the presence of the address is required. A post whose address is refused by scheme is
    // returned without one.
    const std::optional<QString> page = text(element, QStringLiteral("postURL"));
    if (!page) {
        setFailure(failureReason, "Post lacks URL.");
        return nullptr;
    }
    auto post = std::make_shared<ZQUpdatePost>();
    post->setTitle(text(element, QStringLiteral("title")).value_or(QString()));
    post->setDateString(text(element, QStringLiteral("date")).value_or(QString()));
    post->setPostURL(address(page, false));
    readBounds(*post, element);
    return post;
}

std::shared_ptr<ZQUpdate> ZQUpdateFeed::xml_updateFromDictionary(const QVariantMap& item,
                                                                 QString* failureReason)
{
    auto update = std::make_shared<ZQUpdate>();
    update->setTitle(text(item, QStringLiteral("title")).value_or(QString()));
    update->setItemDescription(text(item, QStringLiteral("description")).value_or(QString()));
    if (const std::optional<QString> date = text(item, QStringLiteral("pubDate")))
        update->setDateString(*date);
    update->setReleaseNotesURL(address(text(item, QStringLiteral("sparkle:releaseNotesLink")), true));

    // Each index here belongs to the name at the same index below, and the setters further down
    // use the numbers directly, so a change of order must be made in all of these places.
    std::optional<QString> values[5];
    const QString names[5] = {QStringLiteral("sparkle:minimumSystemVersion"),
                              QStringLiteral("sparkle:maximumSystemVersion"),
                              QStringLiteral("sparkle:version"), QStringLiteral("sparkle:shortVersionString"),
                              QStringLiteral("sparkle:extra")};
    for (int i = 0; i < 5; ++i)
        values[i] = text(item, names[i]);
    std::optional<QString> enclosureURL;
    if (item.value(QStringLiteral("enclosure")).typeId() == QMetaType::QVariantMap) {
        const QVariantMap enclosure = item.value(QStringLiteral("enclosure")).toMap();
        enclosureURL = text(enclosure, QStringLiteral("url"));
        for (int i = 0; i < 5; ++i) {
            // Attributes of the enclosure win over child elements of the item: a child version
            // "10" with an attribute "12" gives "12". An attribute that is absent leaves the
            // child's value in place.
            if (const std::optional<QString> value = text(enclosure, names[i]))
                values[i] = value;
        }
    }
    const std::optional<QString> link = text(item, QStringLiteral("link"));
    // Tested only after the merge, since the version may come from either place.
    if (!values[2] || values[2]->isEmpty()) {
        setFailure(failureReason, "Feed item lacks sparkle:version attribute");
        return nullptr;
    }
    if (!enclosureURL && !link) {
        setFailure(failureReason, "Feed item lacks enclosure element with URL or a link element.");
        return nullptr;
    }
    update->setMinimumSystemVersion(values[0]);
    update->setMaximumSystemVersion(values[1]);
    update->setVersion(*values[2]);
    update->setDisplayVersion(values[3].value_or(*values[2]));
    update->setExtra(values[4]);
    update->setFileURL(address(enclosureURL, true));
    update->setLinkURL(address(link, false));
    return update;
}

Error ZQUpdateFeed::errorForLoading(const Error& transportError)
{
    // The most specific text wins: the transport error's own reason, then the underlying error's
    // description, then its domain and code, as in "An error (X, 5) occurred during the
    // download.", and last a general sentence. Failures to build the address or body pass through
    // here as well.
    QString reason = transportError.localizedFailureReason();
    if (reason.isEmpty()) {
        const std::optional<Error> underlying = transportError.underlyingError();
        if (underlying && underlying->userInfo().contains(platform::LocalizedDescriptionKey))
            reason = platform::format(platform::localized("An error (%@) occurred during the download."),
                                      underlying->localizedDescription());
        else if (underlying)
            reason = platform::format(platform::localized("An error (%@, %d) occurred during the download."),
                                      underlying->domain(), static_cast<qint32>(underlying->code()));
        else
            reason = platform::localized("An error occurred during the download.");
    }
    // The transport error is attached whole, so its details remain available even when the reason
    // shows only a general sentence.
    return updaterError("The update feed could not be downloaded. Check the website for updates.", reason,
                        transportError);
}

// The status appears in the reason, for example "An http status of 404 occurred when accessing the
// feed." No underlying error is attached, as the transfer itself succeeded.
Error ZQUpdateFeed::errorForHTTPStatus(qint64 status)
{
    return updaterError(
        "The update feed could not be retrieved. Check the website for updates.",
        platform::format(platform::localized("An http status of %ld occurred when accessing the feed."),
                         status));
}

Error ZQUpdateFeed::errorForInvalidFormat()
{
    return updaterError("The update feed could not be processed. Check the website for updates.",
                        platform::localized("The format of the update feed is invalid."));
}

void ZQUpdateFeed::completedWithError(const std::optional<Error>& error)
{
    // Moving the self-reference into a local breaks the cycle but keeps the feed alive until this
    // function returns, even if the handler drops the last outside pointer. Otherwise the lines
    // after the handler could touch a destroyed object.
    const std::shared_ptr<ZQUpdateFeed> self = std::move(m_self);
    if (m_completionHandler)
        m_completionHandler(shared_from_this(), error);
    // Releases whatever the handler captured, which may include the feed itself, and makes a later
    // call do nothing, so that the handler runs once.
    m_completionHandler = nullptr;
}
