/*
 * Builds the process-wide copier on first use, as a static local around a runner for the installer
 * client's helper path.
 */
#include "update/ZQUpdateAuthorizedCopier.h"

#include "platform/security/PrivilegedRunner.h"
#include "update/ZQUpdatePrivilegedCopier.h"
#include "update/install/ZQUpdateInstallerClient.h"

ZQUpdateAuthorizedCopier& ZQUpdateAuthorizedCopier::standard()
{
    static ZQUpdatePrivilegedCopier copier(
        std::make_shared<platform::PrivilegedRunner>(ZQUpdateInstallerClient::privilegedHelperPath()));
    return copier;
}
