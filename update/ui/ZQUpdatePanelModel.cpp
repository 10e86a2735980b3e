/*
 * Turns an update, and the host it belongs to, into the texts and button settings that a panel can
 * apply to its widgets. state() reduces the update's flags to one value, and both status() and
 * dismissAlert() build on it, so changing its order of tests changes the buttons and the warning
 * together. versionLine() works from the host's and the update's versions and the number of
 * waiting updates. Nothing is kept between calls: a caller has to ask again after the update
 * changes.
 */
#include "update/ui/ZQUpdatePanelModel.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "update/ZQUpdateHost.h"
#include "update/ui/ZQUpdateAppUpdate.h"

using platform::format;
using platform::localized;

namespace {

struct Versions {
    QString running;
    QString available;
};

// The display versions, or the builds when the display versions are the same.
Versions versionsOf(const ZQUpdateHost& host, const ZQUpdateAppUpdate& update)
{
    // Both numbers have to be of the same kind to be comparable. With display version 2.0 on both
    // sides and builds 200 and 210, the sentence names 200 and 210 instead of 2.0 twice.
    if (host.displayVersion() == update.displayVersion())
        return {host.version(), update.version()};
    return {host.displayVersion(), update.displayVersion()};
}

QString versionSentence(const ZQUpdateHost& host, const Versions& versions)
{
    return format(QStringLiteral("You are running %@ %@, version %@ is now available."), host.name(),
                  versions.running, versions.available);
}

ZQUpdatePanelModel::Status downloadingStatus(const ZQUpdateAppUpdate& update, bool allowsBackground)
{
    ZQUpdatePanelModel::Status status;
    // The progress is a fraction, so 0.256 gives "25.6%"; the doubled percent sign in the pattern
    // prints a single one.
    status.text =
        format(QStringLiteral("%.1f%% %@\u2026"), update.downloadProgress() * 100.0, localized("downloaded"));
    status.alignment = Qt::AlignRight;
    // When background downloads are allowed the main button stays usable during the download;
    // otherwise it is disabled, so a second download can't be started from it.
    if (allowsBackground)
        status.main = {localized("Install Later"), true};
    else
        status.main = {localized("Download Update"), false};
    status.second = {localized("Cancel"), std::nullopt};
    status.progressShown = true;
    return status;
}

} // namespace

ZQUpdatePanelModel::State ZQUpdatePanelModel::state(const ZQUpdateAppUpdate& update)
{
    // The flags may overlap, so the order decides: an update that is both downloaded and
    // installing counts as Installing, and one that can't be downloaded never reaches the later
    // tests.
    if (!update.canBeDownloaded())
        return State::NotDownloadable;
    if (update.isInstalling())
        return State::Installing;
    if (update.isInstalled())
        return State::Installed;
    if (update.isDownloaded())
        return State::Downloaded;
    if (update.isDownloading())
        return State::Downloading;
    return State::Downloadable;
}

ZQUpdatePanelModel::Status ZQUpdatePanelModel::status(const ZQUpdateAppUpdate& update,
                                                      bool allowsDownloadingInBackground)
{
    // The braces fill Status by position: text, alignment, main button, second button, progress
    // bar. Reordering the fields in the header would change their meaning here. An empty optional
    // leaves that part of the button alone, so Installing disables both buttons but keeps their
    // titles.
    switch (state(update)) {
    case State::NotDownloadable:
        return {{}, Qt::AlignLeft, {localized("Show Update"), true}, {localized("Not Now"), true}, false};
    case State::Installing:
        return {localized("Installing"), Qt::AlignLeft, {std::nullopt, false}, {std::nullopt, false}, true};
    case State::Installed:
        return {localized("Installed"),
                Qt::AlignLeft,
                {localized("Restart"), true},
                {std::nullopt, false},
                false};
    case State::Downloaded:
        return {localized("Downloaded"),
                Qt::AlignLeft,
                {localized("Install & Relaunch"), true},
                {localized("Not Now"), std::nullopt},
                false};
    case State::Downloading:
        return downloadingStatus(update, allowsDownloadingInBackground);
    case State::Downloadable:
        break;
    }
    return {
        {}, Qt::AlignLeft, {localized("Download Update"), true}, {localized("Not Now"), std::nullopt}, false};
}

QString ZQUpdatePanelModel::title(const ZQUpdateHost& host)
{
    return format(QStringLiteral("%@ Update"), host.name());
}

ZQUpdatePanelModel::VersionLine ZQUpdatePanelModel::versionLine(const ZQUpdateHost& host,
                                                                const ZQUpdateAppUpdate& update,
                                                                unsigned numberOfUpdatesAvailable)
{
    const QString sentence = versionSentence(host, versionsOf(host, update));
    // A count of 0 or 1 gives the bare sentence. It isn't escaped, so whoever displays it must
    // apply the returned format too; read as rich text, a "<" in a name or version would be taken
    // for markup.
    if (numberOfUpdatesAvailable < 2)
        return {sentence, Qt::PlainText};
    // Every piece that comes from the feed or the bundle is escaped before it meets the markup.
    const QString bold = format(QStringLiteral("You are %d updates behind!"), numberOfUpdatesAvailable);
    // Passing both pieces to a single arg() call replaces the markers in one pass. With two
    // chained calls, a "%2" inside the first piece would be replaced as well.
    const QString html =
        QStringLiteral("<div align=\"center\"><span style=\"font-weight:bold; font-size:15pt\">%1</span>"
                       "<br>%2</div>")
            .arg(bold.toHtmlEscaped(), sentence.toHtmlEscaped());
    return {html, Qt::RichText};
}

std::optional<platform::Alert> ZQUpdatePanelModel::dismissAlert(const ZQUpdateHost& host,
                                                                const ZQUpdateAppUpdate& update,
                                                                unsigned numberOfUpdatesAvailable)
{
    // With the limit at 5, a count of 4 gives no alert and 5 gives one. An update already
    // downloading, downloaded or installing gives none, whatever the count.
    if (state(update) != State::Downloadable || numberOfUpdatesAvailable < ConsiderUpdatingSoonCount)
        return std::nullopt;
    platform::Alert alert;
    alert.setMessageText(localized("Consider updating soon."));
    alert.setInformativeText(
        format(localized("The version of %@ you have is %d versions behind. The latest version is "
                         "recommended because it often contains new useful features and important fixes "
                         "for problems you could be experiencing or may experience."),
               host.name(), numberOfUpdatesAvailable));
    alert.addButton(localized("OK"));
    return alert;
}
