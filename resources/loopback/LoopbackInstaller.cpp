/*
 * Installs a signed driver bundle and the sound server configuration it carries under the user's
 * own folders, and takes them away again. Installing runs in a fixed order: the signers are
 * compared, a checked copy is swapped into place, the configuration is read out of that placed
 * copy, and the running server is asked to load the loopback. A step that fails ends the install
 * and leaves what earlier steps placed. Uninstalling instead carries on past failures and reports
 * the first. Both directions work on the paths in m_places.
 */
#include "resources/loopback/LoopbackInstaller.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/security/CodeSignature.h"
#include "resources/loopback/LoopbackInstallLogging.h"
#include "resources/loopback/SoundServerModules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Names both the file inside the driver's resources and its copy in the user's PipeWire folder.
const QString PipewireFragmentName = QStringLiteral("quillmote-loopback.conf");

// Logs the failure as it builds the error, so callers only pass it on. The code is 1 for every
// failure made here; the description alone tells them apart.
Error installError(const QString& description)
{
    qCWarning(lcLoopbackInstall, "%s", qPrintable(description));
    return Error(QuillmoteIdentifiers::LoopbackInstallErrorDomain, 1,
                 {{LocalizedDescriptionKey, description}});
}

// Goes through Qt's file name encoding so that std::filesystem and the Qt calls reach the same
// file.
fs::path pathOf(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

Status writeFile(const QString& path, const QByteArray& bytes)
{
    // The result is not looked at: if the folder could not be made, opening the file fails and is
    // reported below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // previous file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return installError(format(QStringLiteral("%@ could not be written: %@"), path, file.errorString()));
}

Result<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return installError(format(QStringLiteral("%@ could not be read: %@"), path, file.errorString()));
    return file.readAll();
}

Status removeFile(const QString& path)
{
    // exists() follows links and is false for a dangling one, hence the separate link test. A file
    // that is already gone counts as removed, so uninstalling can be repeated.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return {};
    if (!QFile::remove(path))
        return installError(format(QStringLiteral("%@ could not be removed."), path));
    return {};
}

// The same key signs the driver and the application that carries it; any other valid signature only
// says the files are intact, not that they are ours.
// The driver's signer when it is the application's.
Result<QByteArray> checkSigner(const QString& bundle, const QString& hostBundle)
{
    const Result<QByteArray> signer = CodeSignature::checkBundle(bundle);
    if (!signer)
        return installError(format(QStringLiteral("The driver %@ is not validly signed: %@"), bundle,
                                   signer.error().localizedDescription()));
    const Result<QByteArray> hostSigner = CodeSignature::checkBundle(hostBundle);
    // A host whose own check fails and a host with another signer end in the same error.
    if (!hostSigner || *hostSigner != *signer)
        return installError(
            format(QStringLiteral("The driver %@ is not signed by the signer of %@."), bundle, hostBundle));
    return signer;
}

// Puts a folder in place of another, or where there is none, in one step.
Status swapInto(const QString& staged, const QString& destination)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(destination);
    // An exchange needs both names to exist, while a plain rename cannot replace a folder that has
    // contents, so the destination decides the call. A dangling link counts as existing. After an
    // exchange the old folder lies under the staged name.
    const bool exists = QFileInfo::exists(destination) || QFileInfo(destination).isSymLink();
    const int result =
        exists ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE)
               : ::rename(from.constData(), to.constData());
    if (result != 0)
        return installError(format(QStringLiteral("%@ could not be put in place: %@"), destination,
                                   QString::fromLocal8Bit(std::strerror(errno))));
    return {};
}

// A hidden folder of our own beside the driver bundle, for a copy on its way in or out.
QString asideFolderTemplate(const QString& parent)
{
    // Staying in the same parent keeps the later renames within one file system. QTemporaryDir
    // replaces the XXXXXX with characters that make the name unique.
    return parent + QStringLiteral("/.") + QuillmoteIdentifiers::LoopbackDriverBundleName +
           QStringLiteral("-XXXXXX");
}

} // namespace

LoopbackInstaller::Places LoopbackInstaller::defaultPlaces()
{
    // These follow the XDG variables; with XDG_CONFIG_HOME unset, the third path is
    // ~/.config/pulse/default.pa.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {
        data + u'/' + QuillmoteIdentifiers::LoopbackDriverFolderName + u'/' +
            QuillmoteIdentifiers::LoopbackDriverBundleName,
        config + QStringLiteral("/pulse/default.pa.d/quillmote-loopback.pa"),
        config + QStringLiteral("/pulse/default.pa"),
        config + QStringLiteral("/pipewire/pipewire-pulse.conf.d/") + PipewireFragmentName,
    };
}

LoopbackInstaller::LoopbackInstaller(Places places)
    : m_places(std::move(places))
{}

// The text is both written and compared byte for byte to recognise the installer's own file. If it
// changes, files written with the earlier text are taken for the user's own and uninstall() leaves
// them. It includes the fragment's whole folder, and .nofail lets PulseAudio start even if a later
// command fails.
QByteArray LoopbackInstaller::pulseUserConfigText() const
{
    // A user configuration replaces the system's, so it starts by including it.
    return "# Made by the Quillmote Loopback installer: the system's configuration, then the user's "
           "fragments.\n.include /etc/pulse/default.pa\n.nofail\n.include " +
           QFile::encodeName(QFileInfo(m_places.pulseFragment).absolutePath()) + "\n";
}

Status LoopbackInstaller::install(const QString& sourceBundle, const QString& hostBundle) const
{
    const Result<QByteArray> signer = checkSigner(sourceBundle, hostBundle);
    if (!signer)
        return signer.error();
    // The signer found above goes along, so the copy is held to the same one.
    if (Status placed = placeBundle(sourceBundle, *signer); !placed)
        return placed;
    // Must follow placeBundle(), because the fragments are read from the installed bundle.
    if (Status fragments = placeFragments(); !fragments)
        return fragments;
    // A failure here is only logged: the files are in place by now, so the install still counts as
    // done.
    if (Status loaded = SoundServerModules::loadLoopback(); !loaded)
        qCWarning(lcLoopbackInstall, "The loopback sink was not made in the running server: %s",
                  qPrintable(loaded.error().localizedDescription()));
    return {};
}

Status LoopbackInstaller::placeBundle(const QString& sourceBundle, const QByteArray& signer) const
{
    const QString parent = QFileInfo(m_places.driverBundle).absolutePath();
    if (!QDir().mkpath(parent))
        return installError(format(QStringLiteral("%@ could not be made."), parent));
    // The folder is deleted when this object goes out of scope, so every early return below also
    // clears away a partial copy.
    QTemporaryDir staged(asideFolderTemplate(parent));
    if (!staged.isValid())
        return installError(
            format(QStringLiteral("No room beside %@: %@"), m_places.driverBundle, staged.errorString()));
    std::error_code error;
    // The staging folder already exists, so the bundle's contents land directly in it. Links are
    // copied as links, not as the files they point to.
    fs::copy(pathOf(sourceBundle), pathOf(staged.path()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    // The staging folder takes the driver folder's mode, which its seal holds.
    if (!error)
        fs::permissions(pathOf(staged.path()), fs::symlink_status(pathOf(sourceBundle)).permissions(), error);
    // Covers both the copy and the mode change, since the second runs only if the first succeeded.
    if (error)
        return installError(format(QStringLiteral("%@ could not be copied: %@"), sourceBundle,
                                   QString::fromStdString(error.message())));
    // The copy is checked before it takes the place, so a bad copy never replaces a good driver.
    const Result<QByteArray> copied = CodeSignature::checkBundle(staged.path());
    // A valid signature alone is not enough: the signer must equal the one install() found, which
    // also catches a source replaced by another signer's bundle since then.
    if (!copied || *copied != signer)
        return installError(format(QStringLiteral("The copy of %@ is not the signed driver."), sourceBundle));
    if (Status swapped = swapInto(staged.path(), m_places.driverBundle); !swapped)
        return swapped;
    // The folder now at the temporary name is the driver that was replaced, if any; it goes with staged.
    return {};
}

Status LoopbackInstaller::placeFragments() const
{
    const Bundle driver(m_places.driverBundle);
    const std::optional<QString> executable = driver.executablePath();
    if (!executable)
        return installError(format(QStringLiteral("%@ names no executable."), m_places.driverBundle));
    // The bundle's executable is the PulseAudio fragment itself; its bytes are written out
    // unchanged as the .pa file.
    Result<QByteArray> pulse = readFile(*executable);
    if (!pulse)
        return pulse.error();
    // Both fragments are read before either is written, so a bundle lacking one leaves the
    // existing configuration untouched.
    Result<QByteArray> pipewire = readFile(driver.resourcePath() + u'/' + PipewireFragmentName);
    if (!pipewire)
        return pipewire.error();
    if (Status written = writeFile(m_places.pulseFragment, *pulse); !written)
        return written;
    if (Status written = writeFile(m_places.pipewireFragment, *pipewire); !written)
        return written;
    // An existing configuration is never overwritten. If it differs from the installer's text, or
    // cannot be read, the user is told in the log what to include, and the install still succeeds.
    if (QFileInfo::exists(m_places.pulseUserConfig)) {
        const Result<QByteArray> config = readFile(m_places.pulseUserConfig);
        if (!config || *config != pulseUserConfigText())
            qCInfo(lcLoopbackInstall,
                   "%s is the user's own: it must include %s for the loopback to be made "
                   "at every start of PulseAudio",
                   qPrintable(m_places.pulseUserConfig), qPrintable(m_places.pulseFragment));
        return {};
    }
    return writeFile(m_places.pulseUserConfig, pulseUserConfigText());
}

Status LoopbackInstaller::uninstall() const
{
    Status outcome;
    // Holds on to the first failure only: if unloading and then removing a fragment both fail, the
    // unloading error is returned, while the later steps still run.
    const auto keep = [&outcome](Status status) {
        if (!status && outcome)
            outcome = status;
    };
    keep(SoundServerModules::unloadLoopback());
    keep(removeFile(m_places.pulseFragment));
    keep(removeFile(m_places.pipewireFragment));
    if (QFileInfo::exists(m_places.pulseUserConfig)) {
        // Removed only when it is exactly what the installer writes; an edited or unreadable file
        // stays, without making the uninstall fail.
        Result<QByteArray> config = readFile(m_places.pulseUserConfig);
        if (config && *config == pulseUserConfigText())
            keep(removeFile(m_places.pulseUserConfig));
    }
    if (QFileInfo::exists(m_places.driverBundle) || QFileInfo(m_places.driverBundle).isSymLink()) {
        // Out of its place in one step, then deleted.
        const QString parent = QFileInfo(m_places.driverBundle).absolutePath();
        QTemporaryDir removed(asideFolderTemplate(parent));
        // A fresh name inside the temporary folder, so a plain rename finds nothing in its way.
        const QString aside = removed.path() + u'/' + QuillmoteIdentifiers::LoopbackDriverBundleName;
        // An invalid temporary folder skips the rename. If the rename fails, the driver stays
        // whole in its place; if only the deletion fails, it is already out of its place and the
        // leftover's path is reported.
        if (!removed.isValid() || ::rename(QFile::encodeName(m_places.driverBundle).constData(),
                                           QFile::encodeName(aside).constData()) != 0)
            keep(installError(format(QStringLiteral("%@ could not be removed."), m_places.driverBundle)));
        else if (!removed.remove())
            keep(installError(format(QStringLiteral("%@ could not be deleted whole."), aside)));
    }
    return outcome;
}
