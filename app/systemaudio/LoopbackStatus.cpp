/*
 * Turns a driver's answers into the values the audio pane shows. read() takes one snapshot, and
 * the accessors then work from it without asking the driver again. The update decision rests on
 * compareVersions(), which splits versions at dots and lets comparePart() order each pair of
 * parts.
 */
#include "app/systemaudio/LoopbackStatus.h"

#include "platform/core/Localization.h"

#include <QStringList>
#include <algorithm>

namespace {

// Runs of digits compare as numbers, anything else character by character.
int comparePart(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            const qulonglong left = a.mid(startA, i - startA).toULongLong();
            const qulonglong right = b.mid(startB, j - startB).toULongLong();
            if (left != right)
                return left < right ? -1 : 1;
            // Equal numbers go on to the text after them, and leading zeros do not count: "01" and
            // "1" are equal here.
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One side has run out, so the part with text left orders after: "3b1" against "3" gives 1,
    // and equal parts give 0.
    return (i < a.size()) - (j < b.size());
}

} // namespace

int LoopbackStatus::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // A missing part counts as 0, so "1.3" and "1.3.0" are the same version.
        const QString leftPart = i < left.size() ? left[i] : QStringLiteral("0");
        const QString rightPart = i < right.size() ? right[i] : QStringLiteral("0");
        if (const int order = comparePart(leftPart, rightPart); order != 0)
            return order;
    }
    return 0;
}

LoopbackStatus LoopbackStatus::read(const LoopbackDriver& driver)
{
    LoopbackStatus status;
    const auto bundled = driver.appVersionOfExtension();
    const auto version = driver.versionOfExtension();
    // Without a version of its own the application has nothing to update the driver with.
    status.m_updateOffered =
        bundled.has_value() && (driver.extensionInstallStatus() != LoopbackDriver::installed || !version ||
                                compareVersions(*version, *bundled) < 0);
    const auto displayVersion = driver.displayVersionOfExtension();
    // This follows the readable display version, not the install status used above, so the two can
    // disagree for a driver that is present but not validly signed.
    status.m_installed = displayVersion.has_value();
    status.m_versionText = status.m_installed
                               ? QStringLiteral("Version ") + *displayVersion + QStringLiteral(" Installed:")
                               : platform::localized("Loopback Not Installed:");
    return status;
}

QString LoopbackStatus::installButtonTitle() const
{
    return m_installed ? platform::localized("Uninstall") : platform::localized("Install");
}

std::optional<bool> LoopbackStatus::updateButtonVisible() const
{
    if (!m_installed)
        return std::nullopt;
    return m_updateOffered;
}
