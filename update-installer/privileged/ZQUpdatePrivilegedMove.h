#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the root-owned helper does when the application moves itself into the system Applications
// folder, kept apart from its program so that it can be tested without rights. The destination D must
// lie directly in that folder (fixed when the helper is built, never taken from the caller), which with
// every folder above it only root may write. The running bundle S must be validly signed. An existing D
// must not be in use (an executable inside it runs) and must be the same application (bundle
// identifier) from the same signer as root's checked copy of S; any other D is never touched. S is copied
// into a fresh staging folder beside D (mode 0700) through open folders, never following a link, owned by
// root with fixed modes (ZQUpdatePrivilegedCopy). The copy, not S, is then checked: validly signed by the
// signer of S, the same bundle identifier. Only then is it put in place: swapped with an existing D in one
// step (so D is never missing), whose previous content is then removed, or renamed to D when there was none.
// Nothing is ever run.
//
// Threads: one thread.
class ZQUpdatePrivilegedMove {
public:
    using Log = std::function<void(const QString& text)>;
    // Checks of the destination's folder; the real helper requires root's ownership.
    using FolderCheck = std::function<platform::Status(const QString& folder)>;

    struct Request {
        QString source;
        QString destination;
    };

    // The first argument that selects this form.
    static inline const QString Option = QStringLiteral("--move");

    // The helper's arguments after its own path: exactly Option, S and D, both absolute, clean, without
    // control characters, D named "<name>.app" (no leading dot) and different from S.
    static std::optional<Request> parseArguments(const QStringList& arguments);

    ZQUpdatePrivilegedMove(QString applicationsFolder, Log log, FolderCheck folderCheck);

    platform::Status move(const QString& sourceBundle, const QString& destinationBundle) const;

    // The executables of the running processes this process may see.
    static QStringList runningExecutables();

private:
    platform::Status checkRequest(const QString& source, const QString& destination) const;
    platform::Status stageAndPlace(const QString& source, const QString& destination) const;
    static platform::Status checkCopy(const QString& copyPath, const QString& sourcePath);
    // An existing destination is the copy's application from the copy's signer.
    static platform::Status checkReplaceable(const QString& copyPath, const QString& destination);

    QString m_applicationsFolder;
    Log m_log;
    FolderCheck m_folderCheck;
};
