#pragma once

#include "update/ZQUpdateExport.h"
#include "update/ZQUpdateItem.h"

#include <QUrl>
#include <optional>

// One available update as the feed describes it. Addresses that are fetched (the archive, the release
// notes) are https only; the web page may be http or https; the feed reader leaves out any other.
//
// Threads: a value; read it from any thread once the feed has made it.
class ZQUPDATE_EXPORT ZQUpdate : public ZQUpdateItem {
public:
    QString title() const { return m_title; }
    QString itemDescription() const { return m_itemDescription; }
    QString dateString() const override { return m_dateString; }
    // "yyyy-MM-dd HH:mm:ss" in Pacific time; none when the text does not read so.
    std::optional<QDateTime> date() const override;
    // The build: the string every comparison uses.
    QString version() const { return m_version; }
    QString displayVersion() const { return m_displayVersion; }
    std::optional<QUrl> releaseNotesURL() const { return m_releaseNotesURL; }
    std::optional<QUrl> fileURL() const { return m_fileURL; }
    std::optional<QUrl> linkURL() const { return m_linkURL; }
    std::optional<QString> extra() const { return m_extra; }
    std::optional<QString> minimumAppBuild() const override { return m_minimumAppBuild; }
    std::optional<QString> maximumAppBuild() const override { return m_maximumAppBuild; }
    std::optional<QString> minimumSystemVersion() const override { return m_minimumSystemVersion; }
    std::optional<QString> maximumSystemVersion() const override { return m_maximumSystemVersion; }
    std::optional<QString> updateVersion() const override { return m_version; }

    // Records this update as skipped by the user, now.
    void ignore() const;

    void setTitle(const QString& value) { m_title = value; }
    void setItemDescription(const QString& value) { m_itemDescription = value; }
    void setDateString(const QString& value) { m_dateString = value; }
    void setVersion(const QString& value) { m_version = value; }
    void setDisplayVersion(const QString& value) { m_displayVersion = value; }
    void setReleaseNotesURL(const std::optional<QUrl>& value) { m_releaseNotesURL = value; }
    void setFileURL(const std::optional<QUrl>& value) { m_fileURL = value; }
    void setLinkURL(const std::optional<QUrl>& value) { m_linkURL = value; }
    void setExtra(const std::optional<QString>& value) { m_extra = value; }
    void setMinimumAppBuild(const std::optional<QString>& value) { m_minimumAppBuild = value; }
    void setMaximumAppBuild(const std::optional<QString>& value) { m_maximumAppBuild = value; }
    void setMinimumSystemVersion(const std::optional<QString>& value) { m_minimumSystemVersion = value; }
    void setMaximumSystemVersion(const std::optional<QString>& value) { m_maximumSystemVersion = value; }

    // The feed's "yyyy-MM-dd HH:mm:ss" dates, read in Pacific time.
    static std::optional<QDateTime> feedDate(const QString& text);

private:
    QString m_title;
    QString m_itemDescription;
    QString m_dateString;
    QString m_version;
    QString m_displayVersion;
    std::optional<QUrl> m_releaseNotesURL;
    std::optional<QUrl> m_fileURL;
    std::optional<QUrl> m_linkURL;
    std::optional<QString> m_extra;
    std::optional<QString> m_minimumAppBuild;
    std::optional<QString> m_maximumAppBuild;
    std::optional<QString> m_minimumSystemVersion;
    std::optional<QString> m_maximumSystemVersion;
};
