// Quillmote Loopback Installer: installs the driver bundle beside it for the user and starts the
// post-install program beside it; it takes no options. The places follow $XDG_DATA_HOME and
// $XDG_CONFIG_HOME. Exit status 0 when installed, 1 otherwise.

#include "foundation/QuillmoteIdentifiers.h"
#include "resources/loopback/LoopbackInstallLogging.h"
#include "resources/loopback/LoopbackInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    const QString postInstall = here + QStringLiteral("/QMLoopbackPostInstall");

    // This program lies in the application bundle's resources, beside the driver it installs.
    const QString driver = here + u'/' + QuillmoteIdentifiers::LoopbackDriverBundleName;
    const QString host = QDir::cleanPath(here + QStringLiteral("/../.."));
    const platform::Status installed = LoopbackInstaller().install(driver, host);
    if (!installed)
        return 1;
    if (!QProcess::startDetached(postInstall, {})) {
        qCWarning(lcLoopbackInstall, "The post-install program %s could not be started",
                  qPrintable(postInstall));
        return 1;
    }
    return 0;
}
