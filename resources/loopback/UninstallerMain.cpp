// Quillmote Loopback Uninstaller: removes the user's loopback driver, its sound-server fragments and the
// loopback sink. The places follow $XDG_DATA_HOME and $XDG_CONFIG_HOME. Exit status 0 when all is gone.

#include "resources/loopback/LoopbackInstaller.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return LoopbackInstaller().uninstall() ? 0 : 1;
}
