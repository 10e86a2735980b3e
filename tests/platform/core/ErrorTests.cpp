/*
 * Checks that an Error hands back the domain, code and texts it was built with, and what its
 * accessors give when the user info is empty. One test fills each entry, one passes no entries,
 * and one builds the error from an errno value, so both stored and derived texts are covered.
 */
#include "platform/core/Error.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace platform;

TEST(Error, CarriesDomainCodeAndTexts)
{
    const Error underlying(PosixErrorDomain, 2);
    const Error error(QStringLiteral("Example"), 42,
                      {{LocalizedDescriptionKey, QStringLiteral("Broken.")},
                       {LocalizedFailureReasonErrorKey, QStringLiteral("Because.")},
                       {LocalizedRecoverySuggestionErrorKey, QStringLiteral("Retry.")},
                       {UnderlyingErrorKey, QVariant::fromValue(underlying)}});
    EXPECT_EQ(error.domain(), "Example");
    EXPECT_EQ(error.code(), 42);
    EXPECT_EQ(error.localizedDescription(), "Broken.");
    EXPECT_EQ(error.localizedFailureReason(), "Because.");
    EXPECT_EQ(error.localizedRecoverySuggestion(), "Retry.");
    ASSERT_TRUE(error.underlyingError().has_value());
    EXPECT_EQ(*error.underlyingError(), underlying);
}

TEST(Error, DescriptionFallsBackToDomainAndCode)
{
    const Error error(QStringLiteral("Example"), -5);
    // With no LocalizedDescriptionKey entry the sentence is composed from the other two fields:
    // "Example" and -5 end up inside the parentheses.
    EXPECT_EQ(error.localizedDescription(),
              QString::fromUtf8("The operation couldn’t be completed. (Example error -5.)"));
    EXPECT_FALSE(error.underlyingError().has_value());
    EXPECT_TRUE(error.localizedFailureReason().isEmpty());
}

TEST(Error, FromErrnoUsesTheSystemText)
{
    // The caller's sentence becomes the description, while the failure reason is the system's own
    // untranslated text for ENOENT.
    const Error error = Error::fromErrno(ENOENT, QStringLiteral("Could not open."));
    EXPECT_EQ(error.domain(), PosixErrorDomain);
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.localizedDescription(), "Could not open.");
    EXPECT_EQ(error.localizedFailureReason(), "No such file or directory");
}
