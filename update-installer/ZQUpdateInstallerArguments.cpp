/*
 * Turns the raw argument list into a checked command or into nothing, refusing the whole line at
 * the first bad entry, and words the alert for a refused line.
 */
#include "update-installer/ZQUpdateInstallerArguments.h"

#include "platform/core/Format.h"

#include <QFileInfo>
#include <limits>

std::optional<pid_t> ZQUpdateInstallerArguments::parseProcessIdentifier(const QString& text)
{
    // Ten digits hold the largest 32-bit pid, 2147483647, and keep the sum below far from
    // overflowing a qint64. Refusing a leading zero also rules out "0".
    if (text.isEmpty() || text.size() > 10 || text.startsWith(u'0'))
        return std::nullopt;
    qint64 value = 0;
    for (const QChar character : text) {
        if (character < u'0' || character > u'9')
            return std::nullopt;
        // "412" builds up as 4, 41, 412.
        value = value * 10 + (character.unicode() - u'0');
    }
    // 1 is init, never the application.
    if (value <= 1 || value > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return pid_t(value);
}

std::optional<ZQUpdateInstallerArguments> ZQUpdateInstallerArguments::parse(const QStringList& arguments)
{
    if (arguments.size() != 5)
        return std::nullopt;
    const std::optional<pid_t> pid = parseProcessIdentifier(arguments.at(1));
    if (!pid)
        return std::nullopt;
    // Entry 0 is the program's own path and entry 1 the pid, which leaves 2 to 4 for the paths.
    for (int index = 2; index < 5; ++index)
        if (!QFileInfo(arguments.at(index)).isAbsolute())
            return std::nullopt;
    return ZQUpdateInstallerArguments{*pid, arguments.at(2), arguments.at(3), arguments.at(4)};
}

QString ZQUpdateInstallerArguments::launchedIncorrectlyText(const QStringList& arguments)
{
    return platform::format(
               QStringLiteral("Arguments:\n%@\n\nPlease contact Tobrenix Support using the email address "),
               arguments.join(u'\n')) +
           QStringLiteral("support@tobrenix.com");
}
