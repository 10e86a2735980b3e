/*
 * Judges addresses by their text alone, without looking up a name or opening a connection. The
 * static tests answer yes or no, while checkFetchable() runs its tests in a fixed order and
 * returns the first failure as an error; a default Status means the address may be fetched.
 */
#include "platform/net/UrlPolicy.h"

#include "platform/core/Localization.h"
#include "platform/net/UrlError.h"

#include <QHostAddress>

namespace platform {

namespace {

bool hasPlainHost(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty();
}

} // namespace

bool UrlPolicy::isSecureUrl(const QUrl& url)
{
    return hasPlainHost(url) && url.scheme() == u"https";
}

bool UrlPolicy::isWebLink(const QUrl& url)
{
    return hasPlainHost(url) && (url.scheme() == u"https" || url.scheme() == u"http");
}

bool UrlPolicy::isLoopbackHost(const QString& host)
{
    const QString name = host.toLower();
    if (name == u"localhost" || name.endsWith(QStringLiteral(".localhost")))
        return true;
    const QHostAddress address(name);
    return !address.isNull() &&
           (address.isLoopback() ||
            address.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::TolerantConversion) ||
            address.isEqual(QHostAddress(QHostAddress::AnyIPv6), QHostAddress::TolerantConversion));
}

Status UrlPolicy::checkFetchable(const QUrl& url) const
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return UrlError::make(UrlError::BadURL, url, localized("The address is missing or cannot be read."));
    // Tested before the host, so an http address of localhost is refused for its scheme.
    if (url.scheme() != u"https")
        return UrlError::make(UrlError::UnsupportedURL, url,
                              localized("Only secure (https) addresses are fetched."));
    if (!url.userInfo().isEmpty())
        return UrlError::make(UrlError::UnsupportedURL, url,
                              localized("Addresses with a user name are not fetched."));
    if (!m_allowsLoopbackHosts && isLoopbackHost(url.host()))
        return UrlError::make(UrlError::UnsupportedURL, url,
                              localized("Addresses of this computer are not fetched."));
    return {};
}

} // namespace platform
