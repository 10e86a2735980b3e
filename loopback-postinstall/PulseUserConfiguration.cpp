/*
 * Scans a PulseAudio configuration file line by line for an .include of the fragment folder and,
 * without one, returns the line to add. The ForThisUser variant only supplies the paths.
 */
#include "loopback-postinstall/PulseUserConfiguration.h"

#include "loopback-postinstall/PostInstallLogging.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// A bounded read: a configuration file is small, and anything past this is not looked at.
constexpr qint64 MaximumConfigurationSize = 1 << 20;

// Makes spellings of one folder comparable: "/a/default.pa.d/" and "/a//default.pa.d" both become
// "/a/default.pa.d".
QString cleanFolder(const QString& folder)
{
    return QDir::cleanPath(folder);
}

} // namespace

std::optional<PulseUserConfiguration::MissingInclude>
PulseUserConfiguration::missingInclude(const QString& configurationPath, const QString& fragmentFolder)
{
    QFile file(configurationPath);
    if (!file.exists())
        return std::nullopt;
    const MissingInclude missing{configurationPath,
                                 QStringLiteral(".include ") + cleanFolder(fragmentFolder)};
    // A file that exists but cannot be read is reported as lacking the line.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPostInstall, "%s cannot be read: %s", qPrintable(configurationPath),
                  qPrintable(file.errorString()));
        return missing;
    }
    const QStringList lines = QString::fromUtf8(file.read(MaximumConfigurationSize)).split(u'\n');
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // The path is what follows the eight characters of ".include", trimmed. A line commented
        // out with "#" does not start with the directive and so does not count.
        if (trimmed.startsWith(QLatin1String(".include")) &&
            cleanFolder(trimmed.mid(int(qstrlen(".include"))).trimmed()) == cleanFolder(fragmentFolder))
            return std::nullopt;
    }
    return missing;
}

std::optional<PulseUserConfiguration::MissingInclude> PulseUserConfiguration::missingIncludeForThisUser()
{
    const QString pulse =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pulse");
    return missingInclude(pulse + QStringLiteral("/default.pa"), pulse + QStringLiteral("/default.pa.d"));
}
