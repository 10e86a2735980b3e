/*
 * Checks how an application is copied with administrator rights, without needing those rights to
 * run. The first test hands ZQUpdatePrivilegedCopier a scripted runner, then compares both the
 * status that comes back and the argument lists the runner wrote down. The second goes through the
 * standard copier and so depends on whether the real helper is installed on the machine.
 */
#include "platform/security/PrivilegedRunner.h"
#include "update/ZQUpdateAuthorizedCopier.h"
#include "update/ZQUpdatePrivilegedCopier.h"
#include "update/install/ZQUpdateInstallerClient.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Stands in for pkexec and the root helper, which need a polkit agent and an administrator.
struct ScriptedRunner : platform::PrivilegedRunner {
    // No process is started, because checkAvailable and run are both overridden; the path only
    // satisfies the base constructor.
    ScriptedRunner()
        : PrivilegedRunner(QStringLiteral("/fake/helper"))
    {}
    platform::Status checkAvailable() const override { return available; }
    platform::Result<Finished> run(const QStringList& arguments) override
    {
        runs.append(arguments);
        return answer;
    }
    platform::Status available;
    platform::Result<Finished> answer = Finished{};
    QList<QStringList> runs;
};

using Finished = platform::PrivilegedRunner::Finished;

} // namespace

TEST(PrivilegedCopier, HandsTheHelperOnlyItsMoveFormAndMapsItsAnswer)
{
    // The space, the semicolon and the shell text must reach the helper inside one argument.
    // Splitting or quoting the path on the way would make the recorded list differ from the
    // expected one.
    const QString source = QStringLiteral("/home/u/Down loads/Quill.app; rm -rf ~");
    const QString destination = QStringLiteral("/opt/Quill.app");
    const platform::Error refused(platform::PosixErrorDomain, 13,
                                  {{platform::LocalizedFailureReasonErrorKey, QStringLiteral("cancelled")}});
    // A run that ends with 1 must fail just like a run that returns an error, and both give the
    // same description. Missing rights have a description of their own.
    const struct {
        const char* what;
        platform::Status available;
        platform::Result<platform::PrivilegedRunner::Finished> answer;
        bool copied;
        QString description;
    } cases[] = {
        {"moved", {}, Finished{0, {}}, true, {}},
        {"no helper", platform::Error(refused), Finished{0, {}}, false,
         QStringLiteral("Administrator rights are not available.")},
        {"cancelled",
         {},
         refused,
         false,
         QStringLiteral("The application could not be copied with administrator rights.")},
        {"refused by the helper",
         {},
         Finished{1, {}},
         false,
         QStringLiteral("The application could not be copied with administrator rights.")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        auto runner = std::make_shared<ScriptedRunner>();
        runner->available = item.available;
        runner->answer = item.answer;
        ZQUpdatePrivilegedCopier copier(runner);
        const platform::Status copied = copier.copy(source, destination);
        EXPECT_EQ(copied.ok(), item.copied);
        if (!copied.ok()) {
            EXPECT_EQ(copied.error().localizedDescription(), item.description);
        }
        // Without available rights run must not be called at all, so the expected record is empty.
        // Otherwise there is exactly one call with three arguments.
        const QList<QStringList> expected =
            item.available.ok() ? QList<QStringList>{{QStringLiteral("--move"), source, destination}}
                                : QList<QStringList>{};
        EXPECT_EQ(runner->runs, expected);
    }
}

TEST(PrivilegedCopier, StandardOneIsUnavailableWithoutAnInstalledHelper)
{
    // The refusal expected below rests on the helper being absent, so the test is skipped where it
    // is present.
    if (QFileInfo::exists(ZQUpdateInstallerClient::privilegedHelperPath()))
        GTEST_SKIP() << "the privileged helper is installed on this machine";
    const platform::Status copied = ZQUpdateAuthorizedCopier::standard().copy(
        QStringLiteral("/home/u/Quill.app"), QStringLiteral("/opt/Quill.app"));
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().localizedDescription(),
              QStringLiteral("Administrator rights are not available."));
}
