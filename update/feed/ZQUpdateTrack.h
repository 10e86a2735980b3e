#pragma once

#include "update/ZQUpdateExport.h"
#include "update/feed/ZQUpdate.h"
#include "update/feed/ZQUpdatePost.h"

#include <QList>
#include <QVariantMap>
#include <memory>

// A named release track of the feed: its updates and news posts, already filtered for this build and
// system.
//
// Threads: a value; the operations that read or write the user defaults are safe from any thread.
class ZQUPDATE_EXPORT ZQUpdateTrack {
public:
    ZQUpdateTrack(const QString& name, QList<std::shared_ptr<ZQUpdate>> updates,
                  QList<std::shared_ptr<const ZQUpdatePost>> posts);

    QString name() const { return m_name; }
    QList<std::shared_ptr<ZQUpdate>> updates() const { return m_updates; }
    QList<std::shared_ptr<const ZQUpdatePost>> posts() const { return m_posts; }

    // The newest update (the first among equals), or none when there is none or it is skipped.
    std::shared_ptr<ZQUpdate> recommendedUpdate() const;
    std::shared_ptr<ZQUpdate> recommendedUpdateBefore(const std::optional<QDateTime>& date) const;

    // Posts of the last 30 days; a post without a readable date counts as recent.
    QList<std::shared_ptr<const ZQUpdatePost>> recentPosts() const;
    // This track's entry of the handled posts.
    QVariantMap postsCheckInfo() const;
    QList<std::shared_ptr<const ZQUpdatePost>> recommendedPosts() const;
    void updatePostsCheckInfoToHandlePosts(const QList<std::shared_ptr<const ZQUpdatePost>>& posts) const;
    // The form of the dates that let a handled-post entry survive: "yyyy-MM-dd'T'HH:mm:ssZ".
    static std::optional<QDateTime> postsCheckDate(const QString& text);

private:
    QString m_name;
    QList<std::shared_ptr<ZQUpdate>> m_updates;
    QList<std::shared_ptr<const ZQUpdatePost>> m_posts;
};
