/*
 * Keeps track of one movie and takes a save of it through its files. beginSave() checks the
 * destination and names a hidden partial file beside it; the caller writes that file and reports
 * the outcome to finishSave(), which renames it over the destination or removes it. m_save is set
 * between those two calls and makes a second save be refused. A completed save moves the model on
 * to the saved file, which changes what shouldClose() answers and how deleteMovie() removes the
 * movie.
 */
#include "app/viewing/ViewingWindowModel.h"

#include "app/viewing/ViewingLogging.h"
#include "platform/core/Format.h"
#include "platform/core/Localization.h"
#include "platform/ui/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

using namespace platform;

namespace {

constexpr int MinimumContentWidth = 640;

// Compares device and inode instead of paths, so a symbolic link, a hard link or another spelling
// of the path counts as the same file. A path that cannot be read, such as a destination that does
// not exist yet, gives false.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Error saveRefused(const QString& description, const QString& reason)
{
    return Error(
        CocoaErrorDomain, 516,
        {{LocalizedDescriptionKey, description},
         {LocalizedFailureReasonErrorKey, reason},
         {LocalizedRecoverySuggestionErrorKey, localized("Choose another name or place for the movie.")}});
}

// A hidden name beside the destination that no file has. It is cut short where the destination's own
// name is near the longest a folder takes, so that every name the user may choose can be saved.
QString partialPath(const QFileInfo& destination)
{
    // A dot, 12 hexadecimal digits and ".saving" make 20 bytes; with a NAME_MAX of 255, 235 bytes
    // are left for the name and its leading dot.
    const QString suffix =
        QStringLiteral(".%1.saving").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QString name = QLatin1Char('.') + destination.fileName();
    // The limit counts encoded bytes, not characters: in UTF-8 an "é" takes two. The suffix is
    // never cut, since its random part keeps the name unique.
    while (QFile::encodeName(name + suffix).size() > NAME_MAX) {
        name.chop(1);
        // Cutting one unit off a surrogate pair leaves half a character that cannot be encoded, so
        // the other half goes as well.
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    // Staying in the destination's folder keeps both files on one file system, which the rename in
    // completeSave() needs.
    return destination.dir().filePath(name + suffix);
}

// The hidden file's name means nothing to the user: an error about it names the file they chose.
Error aboutDestination(const Error& error, const QUrl& partial, const QUrl& destination)
{
    // An error about another file, or about none, is passed on unchanged.
    if (error.userInfoValue(URLErrorKey).toUrl() != partial)
        return error;
    QVariantMap info = error.userInfo();
    info.insert(URLErrorKey, destination);
    info.insert(LocalizedDescriptionKey,
                error.localizedDescription().replace(partial.fileName(), destination.fileName()));
    return Error(error.domain(), error.code(), info);
}

void removeLeftover(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // An export that ended early may not have created the file; that is no reason for a warning.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        qCWarning(lcViewing) << "Cannot remove the unfinished save" << path;
}

} // namespace

std::optional<WindowSizing> ViewingWindowModel::windowSizing(const QSize& presentationSize)
{
    return WindowSizing::forVideo(presentationSize, MinimumContentWidth);
}

void ViewingWindowModel::configure(const QUrl& movieURL,
                                   const std::optional<SessionConfiguration>& configuration)
{
    // A newly configured movie counts as an unsaved temporary recording, whatever was shown
    // before.
    m_status = Status::needsFinalized;
    m_movieURL = movieURL;
    m_configuration = configuration;
    m_showsSavedFile = false;
}

QString ViewingWindowModel::allowedFileExtension() const
{
    // Without a configuration the answer is "mp4".
    const bool proRes =
        m_configuration && m_configuration->output == SessionConfiguration::OutputChoice::proRes;
    return proRes ? QStringLiteral("mov") : QStringLiteral("mp4");
}

Result<QUrl> ViewingWindowModel::beginSave(const QUrl& destination)
{
    // The refusals return before m_save is set, so a refused save changes nothing and needs no
    // finishSave().
    if (m_save) {
        qCWarning(lcViewing) << "A save to" << destination << "was refused: another one runs";
        return saveRefused(localized("The movie is being saved already."),
                           localized("Wait until the current save has ended."));
    }
    const QFileInfo target(destination.toLocalFile());
    // A path that ends in a slash has no file name and is refused here too.
    if (!destination.isLocalFile() || target.fileName().isEmpty())
        return saveRefused(localized("The movie cannot be saved there."),
                           localized("Movies can only be saved to a file on this computer."));
    if (target.isDir())
        return saveRefused(format(localized("\u201c%@\u201d is a folder."), target.fileName()),
                           localized("A folder is never replaced by a movie."));
    // A completed first save removes the source after the rename. If both were one file, that
    // would delete the movie just saved.
    if (sameFile(target.filePath(), m_movieURL.toLocalFile()))
        return saveRefused(
            format(localized("The movie cannot be saved as \u201c%@\u201d."), target.fileName()),
            localized("That is the file the movie is saved from."));
    const Save save{destination, QUrl::fromLocalFile(partialPath(target))};
    m_save = save;
    return save.partial;
}

std::optional<Error> ViewingWindowModel::finishSave(SaveResult result, const std::optional<Error>& error)
{
    // A second call for the same save finds nothing to end and does nothing.
    if (!m_save)
        return std::nullopt;
    // Cleared before the outcome is handled, so that isSaving() is false on each path below and a
    // new save can start after a failure.
    const Save save = *std::exchange(m_save, std::nullopt);
    if (result == SaveResult::completed)
        return completeSave(save);
    removeLeftover(save.partial);
    if (result == SaveResult::cancelled)
        return std::nullopt;
    if (!error)
        return std::nullopt;
    qCWarning(lcViewing) << "Saving to" << save.destination << "failed:" << error->localizedFailureReason();
    return aboutDestination(*error, save.partial, save.destination);
}

std::optional<Error> ViewingWindowModel::completeSave(const Save& save)
{
    const QString destination = save.destination.toLocalFile();
    // rename(2) puts the new file in the old one's place in one step: there is never a moment without one.
    if (::rename(QFile::encodeName(save.partial.toLocalFile()).constData(),
                 QFile::encodeName(destination).constData()) != 0) {
        // Copied at once, because the logging below may change errno.
        const int failure = errno;
        qCWarning(lcViewing) << "Cannot put the saved movie in place at" << destination << ":"
                             << strerror(failure);
        removeLeftover(save.partial);
        return Error::fromErrno(failure, format(localized("The movie cannot be saved as \u201c%@\u201d."),
                                                QFileInfo(destination).fileName()));
    }
    // Only the first save removes its source. Later ones copy a file the user has already saved,
    // and that file stays.
    if (m_status == Status::needsFinalized) {
        const QString temporary = m_movieURL.toLocalFile();
        // A recording that cannot be removed is only logged: the movie is in place, so the save
        // still counts as completed.
        if (!QFile::remove(temporary))
            qCWarning(lcViewing) << "Cannot remove the temporary recording" << temporary;
    }
    // Changed only after the removal above, which needs the old path.
    m_movieURL = save.destination;
    m_status = Status::isFinalized;
    m_showsSavedFile = true;
    return std::nullopt;
}

platform::Status ViewingWindowModel::deleteMovie()
{
    const QString path = m_movieURL.toLocalFile();
    if (m_showsSavedFile) {
        const platform::Status recycled = Workspace::recycle(m_movieURL);
        if (!recycled)
            qCWarning(lcViewing) << "Cannot move" << path
                                 << "to the trash:" << recycled.error().localizedFailureReason();
        return recycled;
    }
    // A missing file, something that is not a regular file and a failed removal all end in the
    // error below.
    if (QFileInfo(path).isFile() && QFile::remove(path))
        return {};
    qCWarning(lcViewing) << "Cannot delete the recording" << path;
    return Error::fromErrno(ENOENT, format(localized("The recording \u201c%@\u201d cannot be deleted."),
                                           QFileInfo(path).fileName()));
}
