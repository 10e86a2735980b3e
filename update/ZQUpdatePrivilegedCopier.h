#pragma once

#include "update/ZQUpdateAuthorizedCopier.h"

#include <memory>

namespace platform {
class PrivilegedRunner;
}

// The standard administrator copier: the fixed root-owned helper, run through the privileged runner
// with nothing but the arguments "--move", the running bundle and the destination. The helper checks
// both, copies the bundle into a root-owned staging folder beside the destination, checks the copy and
// puts it in place; its exit status is the answer. Without an installed helper (or pkexec) nothing runs
// and administrator rights are not available.
//
// Threads: any thread, one copy at a time; copy() blocks until the helper has ended.
class ZQUPDATE_EXPORT ZQUpdatePrivilegedCopier final : public ZQUpdateAuthorizedCopier {
public:
    explicit ZQUpdatePrivilegedCopier(std::shared_ptr<platform::PrivilegedRunner> runner);
    ~ZQUpdatePrivilegedCopier() override;

    platform::Status copy(const QString& sourceBundle, const QString& destinationBundle) override;

private:
    std::shared_ptr<platform::PrivilegedRunner> m_runner;
};
