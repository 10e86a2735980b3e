/*
 * Keeps a list of posts and an index into it, which stays 0 while the list is empty; the page
 * address and title are worked out from currentPost on each call.
 */
#include "app/update/QMUpdatePostWindowModel.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "update/feed/ZQUpdatePost.h"

void QMUpdatePostWindowModel::setPosts(QList<Post> posts)
{
    m_posts = std::move(posts);
    m_currentPostIndex = 0;
}

QMUpdatePostWindowModel::Post QMUpdatePostWindowModel::currentPost() const
{
    // An empty list fails this test with index 0, so callers get null instead of an out-of-range
    // read.
    return m_currentPostIndex < m_posts.size() ? m_posts[m_currentPostIndex] : nullptr;
}

std::optional<QUrl> QMUpdatePostWindowModel::currentPageURL() const
{
    const Post post = currentPost();
    return post ? post->postURL() : std::nullopt;
}

QString QMUpdatePostWindowModel::title() const
{
    const Post post = currentPost();
    return post ? platform::format(platform::localized("News: %@"), post->title()) : QString();
}

bool QMUpdatePostWindowModel::goPrevious()
{
    if (!canGoPrevious())
        return false;
    --m_currentPostIndex;
    return true;
}

bool QMUpdatePostWindowModel::goNext()
{
    if (!canGoNext())
        return false;
    ++m_currentPostIndex;
    return true;
}
