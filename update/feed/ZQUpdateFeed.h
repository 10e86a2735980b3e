#pragma once

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "update/ZQUpdateExport.h"
#include "update/ZQUpdateSystemProfile.h"
#include "update/ZQUpdaterVersionComparison.h"
#include "update/feed/ZQUpdate.h"
#include "update/feed/ZQUpdatePost.h"
#include "update/feed/ZQUpdateTrack.h"

#include <QByteArray>
#include <QMap>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

// One request to the update feed and its answer: the query names the application and the anonymous
// installation id; a JSON body carries the system profile and the delegate's parameters when there are
// any; the answer (the framework's JSON with named release tracks, or an RSS appcast) is read into
// tracks that keep only the items for this build and system.
//
// Threads: fetch() may be called from any thread (the updater calls it on a background queue). The
// answer is read and the completion runs on the feed's own serial background queue, exactly once per
// feed. A feed is used by one thread at a time.
class ZQUPDATE_EXPORT ZQUpdateFeed : public std::enable_shared_from_this<ZQUpdateFeed> {
public:
    using Tracks = QMap<QString, std::shared_ptr<const ZQUpdateTrack>>;
    using CompletionHandler = std::function<void(const std::shared_ptr<ZQUpdateFeed>& feed,
                                                 const std::optional<platform::Error>& error)>;

    // The largest answer that is read.
    static constexpr qint64 MaximumAnswerSize = 4 * 1024 * 1024;

    static void fetchFeedAtURL(const std::optional<QUrl>& url, const std::optional<QVariantMap>& parameters,
                               const std::optional<ZQUpdateSystemProfile>& profile,
                               CompletionHandler handler);
    static std::shared_ptr<ZQUpdateFeed> create(const std::optional<QUrl>& url,
                                                const std::optional<QVariantMap>& parameters,
                                                const std::optional<ZQUpdateSystemProfile>& profile,
                                                CompletionHandler handler);

    void fetch();

    QUrl URL() const { return m_url; }
    QList<std::shared_ptr<ZQUpdate>> updates() const { return m_updates; }
    std::optional<Tracks> releaseTracks() const { return m_releaseTracks; }

    static QString anonymousUUID();
    // The feed address with the three query pairs, checked to be a whole, valid address.
    platform::Result<QUrl> URLWithParameters() const;
    // None when there is neither a profile nor a parameter; an error when the JSON cannot be made.
    platform::Result<std::optional<QByteArray>> requestBody() const;

    void parseJSONData(const QByteArray& data);
    void parseXMLData(const QByteArray& data);

    // The readers behind the two parse operations, for any build and system version.
    static platform::Result<Tracks> readJSONData(const QByteArray& data, const QString& appBuild,
                                                 const QString& osVersion,
                                                 const ZQUpdateVersionComparator& comparator = {});
    static platform::Result<Tracks> readXMLData(const QByteArray& data, const QString& appBuild,
                                                const QString& osVersion,
                                                const ZQUpdateVersionComparator& comparator = {});

    static std::shared_ptr<ZQUpdate> json_updateFromDictionary(const QVariantMap& element,
                                                               QString* failureReason);
    static std::shared_ptr<ZQUpdatePost> json_postFromDictionary(const QVariantMap& element,
                                                                 QString* failureReason);
    static std::shared_ptr<ZQUpdate> xml_updateFromDictionary(const QVariantMap& item,
                                                              QString* failureReason);

    static platform::Error errorForLoading(const platform::Error& transportError);
    static platform::Error errorForHTTPStatus(qint64 status);
    static platform::Error errorForInvalidFormat();

    void completedWithError(const std::optional<platform::Error>& error);

private:
    ZQUpdateFeed(const std::optional<QUrl>& url, const std::optional<QVariantMap>& parameters,
                 const std::optional<ZQUpdateSystemProfile>& profile, CompletionHandler handler);
    void read(const platform::Result<Tracks>& tracks);

    CompletionHandler m_completionHandler;
    QUrl m_url;
    std::optional<ZQUpdateSystemProfile> m_profile;
    std::optional<QVariantMap> m_extraParams;
    QList<std::shared_ptr<ZQUpdate>> m_updates;
    std::shared_ptr<ZQUpdate> m_recommendedUpdate;
    std::optional<Tracks> m_releaseTracks;
    std::shared_ptr<ZQUpdateFeed> m_self;
};

// Percent-encodes (UTF-8, %XX) the characters of "!*'();:@&=+$,/?%#[] ", control characters and
// everything outside ASCII.
ZQUPDATE_EXPORT QString EscapeForURL(const QString& string);
