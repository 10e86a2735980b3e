#pragma once

#include "platform/core/Bundle.h"
#include "platform/core/Result.h"
#include "update/ZQUpdateExport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ZQUpdateAppTermination;
class ZQUpdateAuthorizedCopier;

namespace platform {
class Alert;
class AlertPresenter;
class UserDefaults;
} // namespace platform

// Moves the running application into an Applications folder (~/Applications when it already holds an
// application, else /opt), removes the old copy (or detaches the loop-mounted image it came from and
// deletes the image), relaunches the new copy through the relaunch program and quits.
//
// Locations are compared by path components. A destination that is the running bundle, or that holds
// a copy that runs, is never removed; the new copy is made beside the destination and swapped into
// place, so a failure never leaves the destination empty. Into /opt it goes through the administrator
// copier (one prompt), which leaves it owned by root. Before anything is moved the application is
// asked whether it may quit.
//
// The entries answer through their completion: 1 no move needed or not asked, 0 declined (or the
// application may not quit now), -1 the move failed. A successful move ends the application instead.
//
// Threads: main thread only; the completion and the alerts' answers run there. The administrator's copy
// (its password prompt and root's copy) runs on the global queue, so the windows keep painting; the move
// goes on on the main thread once it has ended.
class ZQUPDATE_EXPORT ZQUpdateAppMover : public std::enable_shared_from_this<ZQUpdateAppMover> {
public:
    using Completion = std::function<void(int result)>;

    static inline const QString AlertSuppressionKey = QStringLiteral("ZQUpdateAppMoverAlertSuppression");
    static inline const QString PreviousParentDirectoryKey =
        QStringLiteral("ZQUpdateAppMover.PreviousParentDirectoryOfApplication");

    struct Places {
        QString userApplications;   // ~/Applications
        QString systemApplications; // /opt
        QStringList downloads;
        QString desktop;
        QString mountInfo = QStringLiteral("/proc/self/mountinfo");
        QString blockDevices = QStringLiteral("/sys/block");
        static Places standard();
    };
    // What a mover works with; the standard services unless a caller gives its own (none is owned).
    struct Services {
        platform::AlertPresenter* alerts = nullptr;
        ZQUpdateAppTermination* termination = nullptr;
        ZQUpdateAuthorizedCopier* copier = nullptr;
        std::shared_ptr<platform::UserDefaults> defaults;
        Places places;
        // Root may write a root-owned copy itself; anyone else asks the copier.
        bool runsAsAdministrator = false;
        static Services standard();
    };

    static std::shared_ptr<ZQUpdateAppMover> create(const platform::Bundle& bundle, Services services);

    // A mover of the running application with the standard services.
    static std::shared_ptr<ZQUpdateAppMover> standardMover();

    // Asks first (unless the application is in an Applications folder, or the user was asked about
    // this folder or this version before), then moves.
    void moveToApplicationsFolderIfNecessary(Completion completion);
    void moveToApplicationsFolderWithoutAsking(Completion completion);

    bool isInApplicationsFolder() const;
    bool isInDownloadsFolder() const;
    bool isInDesktopFolder() const;
    bool isInDiskImage() const { return diskImageVolumePath().has_value(); }
    // The read-only loop-mounted volume that holds the bundle.
    std::optional<QString> diskImageVolumePath() const;
    std::optional<QString> diskImageFileForVolumePath(const QString& volume) const;
    std::optional<QString> preferredInstallLocation() const { return m_preferredInstallLocation; }
    bool isInstallingToUserFolder() const { return m_isInstallingToUserFolder; }
    std::optional<QString> destinationPath() const { return m_destinationPath; }
    bool needsAuthorization() const;

    // Whether path lies in folder (or is it), component by component.
    static bool isPathInside(const QString& path, const QString& folder);
    // The mount point of the file system that holds path, by the mount table at mountInfo.
    static std::optional<QString> mountPointOfPath(const QString& path, const QString& mountInfo);

private:
    struct Mount;
    ZQUpdateAppMover(const platform::Bundle& bundle, Services services);
    void computeDestination();
    std::optional<Mount> mountOfBundle() const;
    platform::Alert moveQuestion() const;
    QString folderName() const;
    QString placeWord() const;
    void performMoveAndQuit(const Completion& completion);
    platform::Status performMove();
    platform::Status performAuthorizedMove(const QString& destination);
    platform::Status performUnauthorizedMove(const QString& destination);
    bool quitForRunningCopy(const QString& destination);
    void setupRelaunchAfterExit(const QString& destination) const;
    void moveOldCopyToTrash() const;
    void finishMove(const QString& destination, const platform::Status& moved, const Completion& completion);
    void failed(const Completion& completion) const;

    platform::Bundle m_bundle;
    Services m_services;
    std::optional<QString> m_preferredInstallLocation;
    bool m_isInstallingToUserFolder = false;
    std::optional<QString> m_destinationPath;
};
