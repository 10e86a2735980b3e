#pragma once

#include "platform/core/Result.h"

#include <QUrl>

namespace platform {

// Which addresses may be fetched and which may be handed to the desktop. Fetching is for https only,
// to a named host; loopback hosts are refused unless a test allows them explicitly.
class UrlPolicy {
public:
    explicit UrlPolicy(bool allowsLoopbackHosts = false)
        : m_allowsLoopbackHosts(allowsLoopbackHosts)
    {}

    // The error says why the address may not be fetched.
    Status checkFetchable(const QUrl& url) const;

    // An https address with a host (the form every fetched address must have).
    static bool isSecureUrl(const QUrl& url);
    // An http or https address with a host: what may be opened in the user's browser.
    static bool isWebLink(const QUrl& url);
    static bool isLoopbackHost(const QString& host);

private:
    bool m_allowsLoopbackHosts;
};

} // namespace platform
