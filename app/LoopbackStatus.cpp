/*
 * Turns the driver's answers into a snapshot that supplies the texts and button states. read()
 * queries the driver once, and the accessors then work from the stored values, so a change in the
 * driver needs a new read().
 */
#include "app/LoopbackStatus.h"

#include "platform/core/Localization.h"

#include <QStringList>
#include <algorithm>

namespace {

// A version part's leading number and what follows it.
std::pair<qulonglong, QString> splitPart(const QString& part)
{
    // "10b2" gives 10 and "b2"; a part without leading digits gives 0 and its whole text.
    qsizetype digits = 0;
    while (digits < part.size() && part[digits].isDigit())
        ++digits;
    return {part.left(digits).toULongLong(), part.mid(digits)};
}

} // namespace

int LoopbackStatus::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // A missing part counts as 0 with no text, so "1.2" equals "1.2.0". Numbers are compared as
    // numbers, which puts "1.10" after "1.9".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const auto [leftNumber, leftRest] = splitPart(i < left.size() ? left[i] : QString());
        const auto [rightNumber, rightRest] = splitPart(i < right.size() ? right[i] : QString());
        if (leftNumber != rightNumber)
            return leftNumber < rightNumber ? -1 : 1;
        // The text decides only between equal numbers, and no text sorts first: "1.2" comes before
        // "1.2b".
        if (const int text = leftRest.compare(rightRest); text != 0)
            return text < 0 ? -1 : 1;
    }
    return 0;
}

LoopbackStatus LoopbackStatus::read(const LoopbackDriver& driver)
{
    LoopbackStatus status;
    // An installed "1.2" with a bundled "1.10" compares 2 with 10, gives -1 and offers the update;
    // equal versions offer none.
    const auto bundled = driver.appVersionOfExtension();
    const auto version = driver.versionOfExtension();
    // Without a version of its own the application has nothing to update the driver with.
    status.m_updateOffered =
        bundled.has_value() && (driver.extensionInstallStatus() != LoopbackDriver::installed || !version ||
                                compareVersions(*version, *bundled) < 0);
    // Whether the driver counts as installed for the texts depends on its display version alone,
    // not on the install status used above.
    const auto displayVersion = driver.displayVersionOfExtension();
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
    // No value, unlike false, says that the question does not arise without an installed driver.
    if (!m_installed)
        return std::nullopt;
    return m_updateOffered;
}
