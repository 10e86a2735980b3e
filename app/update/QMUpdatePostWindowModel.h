#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class ZQUpdatePost;

// What the news window shows, without a widget: the post on show among the posts it pages through,
// its title line and whether there is a post before and after it. Without posts there is none on
// show, no title and no way either side.
//
// Threads: main thread only.
class QMUpdatePostWindowModel {
public:
    using Post = std::shared_ptr<const ZQUpdatePost>;

    const QList<Post>& posts() const { return m_posts; }
    // Starts again at the first post.
    void setPosts(QList<Post> posts);

    qsizetype currentPostIndex() const { return m_currentPostIndex; }
    // None without posts.
    Post currentPost() const;
    std::optional<QUrl> currentPageURL() const;
    // "News: " and the post's title, as text; empty without a post.
    QString title() const;

    bool canGoPrevious() const { return m_currentPostIndex != 0; }
    bool canGoNext() const { return m_currentPostIndex + 1 < m_posts.size(); }
    // Each says whether it moved.
    bool goPrevious();
    bool goNext();

private:
    QList<Post> m_posts;
    qsizetype m_currentPostIndex = 0;
};
