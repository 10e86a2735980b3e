/*
 * Resolves symbolic links by examining each path with lstat() and replacing a link by its target.
 * The full walk feeds each component, joined to what is already resolved, into the iterative walk,
 * which repeats the conditional single step until it meets something that is no link. No state is
 * kept between calls.
 */
#include "update/SymlinksAndAliases.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

std::optional<struct stat> linkStatus(const QString& path)
{
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

} // namespace

std::optional<QString> SymlinksAndAliases::stringByResolvingSymlinksAndAliases(const QString& path)
{
    const QString standard = QDir::cleanPath(path);
    if (!standard.startsWith(u'/'))
        return std::nullopt;
    QString resolved = QStringLiteral("/");
    for (const QString& component : standard.split(u'/', Qt::SkipEmptyParts)) {
        // If /a links to /x, then /a/b first gives /x and next looks at /x/b. Cleaning also folds
        // the double slash of the first round.
        const QString next = QDir::cleanPath(resolved + u'/' + component);
        const std::optional<QString> step = stringByIterativelyResolvingSymlinkOrAlias(next);
        if (!step)
            return std::nullopt;
        resolved = *step;
    }
    return resolved;
}

std::optional<QString> SymlinksAndAliases::stringByIterativelyResolvingSymlinkOrAlias(const QString& path)
{
    QString current = path;
    // Counted anew for each component: a chain of 40 links still resolves, as the last round finds
    // its end, while 41 give none.
    for (int step = 0; step <= MaximumSteps; ++step) {
        const std::optional<struct stat> status = linkStatus(current);
        if (!status)
            return std::nullopt;
        if (!S_ISLNK(status->st_mode))
            return current;
        const std::optional<QString> target = stringByConditionallyResolvingSymlink(current);
        if (!target)
            return std::nullopt;
        current = *target;
    }
    return std::nullopt;
}

std::optional<QString> SymlinksAndAliases::stringByResolvingSymlink(const QString& path)
{
    const std::optional<struct stat> status = linkStatus(path);
    // A path that cannot be examined also comes back unchanged, unlike in the iterative walk.
    if (!status || !S_ISLNK(status->st_mode))
        return path;
    return stringByConditionallyResolvingSymlink(path);
}

std::optional<QString> SymlinksAndAliases::stringByConditionallyResolvingSymlink(const QString& path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return std::nullopt;
    const QString target = link.symLinkTarget(); // absolute, relative ones taken from the link's folder
    if (target.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(target);
}
