#include "update/ZQUpdateAuthorizedCopier.h"

#include "platform/core/Localization.h"

namespace {

// Until the privileged helper exists, copies that need administrator rights fail plainly.
class UnavailableCopier final : public ZQUpdateAuthorizedCopier {
public:
    platform::Status copy(const QString&, const QString&) override
    {
        return platform::Error(QStringLiteral("ZQUpdater"), 0,
                               {{platform::LocalizedDescriptionKey,
                                 platform::localized("Administrator rights are not available.")}});
    }
};

} // namespace

ZQUpdateAuthorizedCopier& ZQUpdateAuthorizedCopier::standard()
{
    static UnavailableCopier copier;
    return copier;
}
