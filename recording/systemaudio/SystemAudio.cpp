/*
 * Inspects the driver bundle on disk, starts its installer programs, passes hardware changes on as
 * application notifications and holds the active recording setup. Starting stores the new setup
 * before running it, and stopping takes it out of the member before telling it to stop. The exit
 * handler looks at the same member and writes the user's output device back if a setup is still
 * held there. The driver's path can be overridden, and that override is kept behind a mutex.
 */
#include "recording/systemaudio/SystemAudio.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "foundation/SystemAudioLogStream.h"
#include "foundation/SystemAudioNotifications.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Process.h"
#include "platform/core/PropertyList.h"
#include "platform/security/CodeSignature.h"
#include "recording/systemaudio/SystemAudioLogging.h"
#include "recording/systemaudio/SystemAudioRecordingSetup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

const QString InstallerName = QStringLiteral("Quillmote Loopback Installer");
const QString UninstallerName = QStringLiteral("Quillmote Loopback Uninstaller");
const QString LauncherExtension = QStringLiteral("run");

std::mutex driverURLMutex;
QString driverURLOverride; // guarded by driverURLMutex

void logError(const QString& message)
{
    // The stream can be null, in which case the message is dropped.
    if (systemAudioLogStream)
        systemAudioLogStream->log(Logger::Level::Error, message);
}

QString defaultDriverURL()
{
    // An unset variable and an empty one count the same. With XDG_DATA_HOME=/srv/data the driver
    // is expected below /srv/data, otherwise below .local/share in the home folder.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(QDir(dataHome).filePath(QuillmoteIdentifiers::LoopbackDriverFolderName))
        .filePath(QuillmoteIdentifiers::LoopbackDriverBundleName);
}

// The driver's Info.plist as a dictionary, or nothing (logged as the function's name says).
std::optional<QVariantMap> driverInfo(const QString& driverURL, const char* function)
{
    const QString path = QDir(driverURL).filePath(QStringLiteral("Contents/Info.plist"));
    const platform::Result<QVariant> value = platform::PropertyList::readFile(path);
    // A file that parses but whose top level is not a dictionary is refused too, so callers can
    // look up keys without a further check.
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        logError(QString::fromLatin1(function) + QStringLiteral(" Could not load Info.plist. ") + driverURL);
        return std::nullopt;
    }
    return value->toMap();
}

// Reads one string from the driver's Info.plist. A missing bundle gives nothing without a log
// entry, since not being installed is an ordinary state; an unreadable plist or an unsuitable
// value is logged.
std::optional<QString> infoString(const QString& driverURL, const QString& key, const char* function)
{
    if (!QFileInfo::exists(driverURL))
        return std::nullopt;
    const std::optional<QVariantMap> info = driverInfo(driverURL, function);
    if (!info)
        return std::nullopt;
    const QVariant value = info->value(key);
    // The type is tested and not converted, so a value stored as the number 12 is reported as
    // missing and does not become "12".
    if (value.typeId() != QMetaType::QString) {
        QString description;
        // The temporary QDebug ends with this statement, so its text has reached the string before
        // the next line uses it.
        QDebug(&description) << *info;
        logError(QString::fromLatin1(function) + QStringLiteral(" Info.plist has no ") + key +
                 QStringLiteral(". ") + description);
        return std::nullopt;
    }
    return value.toString();
}

void launchResource(const platform::Bundle& bundle, const QString& name, const char* function)
{
    const std::optional<QString> path = bundle.pathForResource(name, LauncherExtension);
    if (!path)
        return;
    // Detached: the child is neither waited for nor stopped; argv only.
    platform::Process process(*path, {});
    // Callers get no result, so a failed start shows only as the beep and the log entries.
    if (const platform::Status status = process.launch(); !status) {
        QApplication::beep();
        logError(QString::fromLatin1(function) + QStringLiteral("] could not open file."));
        qCWarning(lcSystemAudio, "%s could not be started: %s", qPrintable(*path),
                  qPrintable(status.error().localizedDescription()));
    }
}

} // namespace

SystemAudio& SystemAudio::shared()
{
    // Made on first use and never released; its listeners last as long as the process.
    static SystemAudio* const instance = [] {
        auto* made = new SystemAudio;
        // Queued because the first call may come from any thread while the listeners are to be
        // connected on the main one. Hardware changes before that block runs are not passed on.
        platform::DispatchQueue::main().async([made] { made->installHardwareListeners(); });
        // With the application object, while the sound-server connection (made first, so closed after
        // this) still answers; at exit for a process that ends without one.
        platform::PulseConnection::shared();
        // The post routine runs when the application object is destroyed and the atexit handler
        // when the process exits normally, so one run can reach the function twice.
        qAddPostRoutine(&SystemAudio::restoreOutputAtExit);
        std::atexit(&SystemAudio::restoreOutputAtExit);
        return made;
    }();
    return *instance;
}

void SystemAudio::restoreOutputAtExit()
{
    // exchange() sets the flag and returns its former value, so the first caller does the write
    // and a second one returns at once.
    static bool restored = false;
    if (std::exchange(restored, true))
        return;
    // Only the write: the play-through and the windows may already be gone at this point.
    if (const std::shared_ptr<SystemAudioRecordingSetup> setup = shared().m_recordingSetup)
        setup->restoreUsersOutputDeviceNow();
}

SystemAudio::SystemAudio()
{
    // The first call to shared() may be on a worker thread. Moving the object makes signals from
    // other threads arrive queued on the application's thread; without an application object it
    // stays where it was made.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

void SystemAudio::installHardwareListeners()
{
    platform::AudioHardware& hardware = platform::AudioHardware::shared();
    // Being automatic connections, these run the slots on this object's thread, whichever thread
    // the hardware object emits from.
    connect(&hardware, &platform::AudioHardware::devicesChanged, this, &SystemAudio::postDevicesChanged);
    connect(&hardware, &platform::AudioHardware::defaultOutputDeviceChanged, this,
            &SystemAudio::postDefaultOutputDeviceChanged);
}

void SystemAudio::postDevicesChanged()
{
    platform::NotificationCenter::defaultCenter().post(systemAudioDevicesChangedNotification().name);
}

void SystemAudio::postDefaultOutputDeviceChanged()
{
    platform::NotificationCenter::defaultCenter().post(
        systemAudioDefaultOutputDeviceChangedNotification().name);
}

QString SystemAudio::loopbackDriverURL()
{
    const std::lock_guard lock(driverURLMutex);
    return driverURLOverride.isEmpty() ? defaultDriverURL() : driverURLOverride;
}

// An empty path removes the override. The default is worked out anew on each read, so it follows a
// later change of XDG_DATA_HOME.
void SystemAudio::setLoopbackDriverURL(const QString& path)
{
    const std::lock_guard lock(driverURLMutex);
    driverURLOverride = path;
}

// The checks run in order and the first that fails decides. A missing bundle or an unusable
// Info.plist means NotInstalled; a missing signature folder, a missing executable or a failed
// signature check means NotValidlySigned. A bundle that lacks both the signature folder and
// Info.plist therefore gives 2, not 0.
int SystemAudio::extensionInstallStatus(const QString& driverURL)
{
    if (!QFileInfo::exists(driverURL))
        return NotInstalled;
    const QDir bundle(driverURL);
    if (!QFileInfo(bundle.filePath(QStringLiteral("Contents/_CodeSignature"))).isDir())
        return NotValidlySigned;
    const platform::Result<QVariant> info =
        platform::PropertyList::readFile(bundle.filePath(QStringLiteral("Contents/Info.plist")));
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return NotInstalled;
    const QVariant executable = info->toMap().value(QStringLiteral("CFBundleExecutable"));
    if (executable.typeId() != QMetaType::QString)
        return NotInstalled;
    const QString executablePath = bundle.filePath(QStringLiteral("Contents/MacOS/") + executable.toString());
    // Tested ahead of the signature check, so a missing executable is logged with this fixed code
    // and not with one from the check.
    if (!QFileInfo(executablePath).isFile()) {
        logError(QStringLiteral("extension at ") + executablePath +
                 QStringLiteral(" is not validly code signed. SecStaticCodeCreateWithPath = -67068"));
        return NotValidlySigned;
    }
    // The check says the bundle is intact, signed by whichever key; it is not a statement of trust.
    const platform::Result<QByteArray> signer = platform::CodeSignature::checkBundle(driverURL);
    if (signer)
        return Installed;
    logError(QStringLiteral("extension at ") + executablePath +
             QStringLiteral(" is not validly code signed. SecStaticCodeCheckValidity = ") +
             QString::number(signer.error().code()));
    return NotValidlySigned;
}

std::optional<QString> SystemAudio::versionOfExtension(const QString& driverURL)
{
    return infoString(driverURL, QStringLiteral("CFBundleVersion"), "SystemAudio.versionOfExtension");
}

// Prefers the short version and falls back to the bundle version. A driver that has only
// CFBundleVersion "12" gives "12", after a log entry about the missing short version.
std::optional<QString> SystemAudio::displayVersionOfExtension(const QString& driverURL)
{
    if (const std::optional<QString> shortVersion = infoString(
            driverURL, QStringLiteral("CFBundleShortVersionString"), "SystemAudio.displayVersionOfExtension"))
        return shortVersion;
    return infoString(driverURL, QStringLiteral("CFBundleVersion"), "SystemAudio.displayVersionOfExtension");
}

// Asks the given bundle and not the driver on disk, so the answer does not depend on whether a
// driver is installed.
std::optional<QString> SystemAudio::appVersionOfExtension(const platform::Bundle& bundle)
{
    return bundle.infoString(QStringLiteral("LoopbackVersion"));
}

platform::Alert SystemAudio::makeInstallLoopbackAlert()
{
    platform::Alert alert;
    alert.setIconName(QStringLiteral("Speaker"));
    alert.setMessageText(
        platform::localized("Install Quillmote Loopback to record your Mac's system audio."));
    alert.setInformativeText(platform::localized(
        "Recording the system audio on your Mac requires the Quillmote Loopback plugin which creates an "
        "audio device that will be used as the output device for sound playing on the system during "
        "recordings."));
    alert.addButton(platform::localized("Install"));
    alert.addButton(platform::localized("Cancel"));
    return alert;
}

void SystemAudio::launchLoopbackInstaller(const platform::Bundle& bundle)
{
    launchResource(bundle, InstallerName, "SystemAudio.launchLoopbackInstaller");
}

void SystemAudio::launchLoopbackUninstaller(const platform::Bundle& bundle)
{
    launchResource(bundle, UninstallerName, "SystemAudio.launchLoopbackUninstaller");
}

std::shared_ptr<SystemAudioRecordingSetup> SystemAudio::startRecordingSystemAudio(StartCompletion completion)
{
    auto setup = std::make_shared<SystemAudioRecordingSetup>();
    // Stored before start(), because start() can fail and run the completion before it returns;
    // the check in there must already find this setup as the active one.
    m_recordingSetup = setup;
    // The setup keeps the completion, so a strong pointer captured in it would make the setup own
    // itself.
    const std::weak_ptr<SystemAudioRecordingSetup> weakSetup = setup;
    setup->start(
        [this, weakSetup, completion = std::move(completion)](const std::optional<platform::Error>& error) {
            if (error && m_recordingSetup && m_recordingSetup == weakSetup.lock())
                m_recordingSetup.reset();
            if (completion)
                completion(error);
        });
    // The setup may have failed by now. The member is then empty, but the caller still gets a
    // valid pointer.
    return setup;
}

void SystemAudio::stopRecordingSystemAudio()
{
    // The local pointer keeps the setup alive through stop(), while anything that asks for the
    // active setup during that call finds none. In this mode the device is written back after the
    // call, not within it.
    if (const std::shared_ptr<SystemAudioRecordingSetup> setup = std::exchange(m_recordingSetup, nullptr))
        setup->stop(SystemAudioRecordingSetup::StopMode::Restore);
}

void SystemAudio::stopRecordingSystemAudioAtTermination()
{
    // RestoreNow writes within this call, since queued work may not get to run any more while the
    // application ends. The exit handler later finds the member empty and writes nothing.
    if (const std::shared_ptr<SystemAudioRecordingSetup> setup = std::exchange(m_recordingSetup, nullptr))
        setup->stop(SystemAudioRecordingSetup::StopMode::RestoreNow);
}
