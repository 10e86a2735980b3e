/*
 * Passes addresses on to Workspace through one shared opener, created when standard() is first
 * called.
 */
#include "platform/ui/UrlOpener.h"

#include "platform/ui/Workspace.h"

namespace platform {

namespace {

class WorkspaceUrlOpener final : public UrlOpener {
public:
    Status openURL(const QUrl& url) override { return Workspace::openURL(url); }
};

} // namespace

UrlOpener& UrlOpener::standard()
{
    static WorkspaceUrlOpener opener;
    return opener;
}

} // namespace platform
