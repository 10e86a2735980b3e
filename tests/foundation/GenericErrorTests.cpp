/*
 * Covers two ways in which failures become platform errors: GenericError, which is converted to an
 * Error with toError, and launchThrowing, which reports a process that can't start through its
 * result and an optional error argument.
 */
#include "foundation/GenericError.h"
#include "foundation/ProcessBridging.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(GenericError, FunctionFailedNamesTheFunctionAndCode)
{
    const Error error =
        GenericError::functionFailed(QStringLiteral("com.example"), QStringLiteral("open"), -43).toError();
    EXPECT_EQ(error.domain(), "com.example");
    EXPECT_EQ(error.code(), -43);
    EXPECT_EQ(error.localizedDescription(), "The function 'open' failed with error code -43.");
    // Only the description is stored, so parts that weren't given leave no entry.
    EXPECT_EQ(error.userInfo().size(), 1);
}

TEST(GenericError, WithoutDomainAndCodeUsesItsTypeNameAndOne)
{
    GenericError value;
    value.setFailureReason(QStringLiteral("why"));
    value.setUnderlyingError(Error(PosixErrorDomain, 5));
    const Error error = value.toError();
    EXPECT_EQ(error.domain(), "Quillmote_Orvanta.GenericError");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedFailureReason(), "why");
    EXPECT_EQ(error.underlyingError(), Error(PosixErrorDomain, 5));
    EXPECT_FALSE(error.userInfo().contains(LocalizedDescriptionKey));
    EXPECT_FALSE(error.userInfo().contains(LocalizedRecoverySuggestionErrorKey));
}

TEST(LaunchThrowing, AFailedLaunchIsFalseWithACocoaError)
{
    Process missing(QStringLiteral("/nonexistent/companion"), {QStringLiteral("1")});
    // Filled beforehand with a recognisable value, so the checks can tell that a failure replaces
    // it; further down the same value shows that a success leaves it alone.
    Error error(QStringLiteral("untouched"), 9);
    EXPECT_FALSE(launchThrowing(missing, &error));
    EXPECT_EQ(error.domain(), CocoaErrorDomain);
    EXPECT_EQ(error.code(), 0);
    EXPECT_TRUE(error.userInfoValue(QStringLiteral("NSException")).canConvert<Error>());

    Process alsoMissing(QStringLiteral("/nonexistent/companion"), {});
    // The error argument may be left out; the result alone still tells of the failure.
    EXPECT_FALSE(launchThrowing(alsoMissing));

    Process present(QStringLiteral("/bin/true"), {});
    Error kept(QStringLiteral("untouched"), 9);
    EXPECT_TRUE(launchThrowing(present, &kept));
    EXPECT_EQ(kept.domain(), "untouched");
    // Waits for the child so that it has ended before its Process object is destroyed.
    present.waitUntilExit();
}
