#pragma once

#include "update/ZQUpdateExport.h"
#include "update/ZQUpdateItem.h"

#include <QUrl>
#include <QVariantMap>
#include <optional>

// A news post of a release track. Its page is handed to the desktop, so it is http or https only.
//
// Threads: a value; read it from any thread once the feed has made it.
class ZQUPDATE_EXPORT ZQUpdatePost : public ZQUpdateItem {
public:
    QString title() const { return m_title; }
    std::optional<QUrl> postURL() const { return m_postURL; }
    QString dateString() const override { return m_dateString; }
    // "yyyy-MM-dd HH:mm:ss" in Pacific time; none when the text does not read so.
    std::optional<QDateTime> date() const override;
    std::optional<QString> minimumAppBuild() const override { return m_minimumAppBuild; }
    std::optional<QString> maximumAppBuild() const override { return m_maximumAppBuild; }
    std::optional<QString> minimumSystemVersion() const override { return m_minimumSystemVersion; }
    std::optional<QString> maximumSystemVersion() const override { return m_maximumSystemVersion; }
    // {"date": dateString, "title": title}
    QVariantMap identifier() const;

    void setTitle(const QString& value) { m_title = value; }
    void setPostURL(const std::optional<QUrl>& value) { m_postURL = value; }
    void setDateString(const QString& value) { m_dateString = value; }
    void setMinimumAppBuild(const std::optional<QString>& value) { m_minimumAppBuild = value; }
    void setMaximumAppBuild(const std::optional<QString>& value) { m_maximumAppBuild = value; }
    void setMinimumSystemVersion(const std::optional<QString>& value) { m_minimumSystemVersion = value; }
    void setMaximumSystemVersion(const std::optional<QString>& value) { m_maximumSystemVersion = value; }

private:
    QString m_title;
    std::optional<QUrl> m_postURL;
    QString m_dateString;
    std::optional<QString> m_minimumAppBuild;
    std::optional<QString> m_maximumAppBuild;
    std::optional<QString> m_minimumSystemVersion;
    std::optional<QString> m_maximumSystemVersion;
};
