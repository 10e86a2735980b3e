/*
 * Checks two value types of the recorder: the texts and the converted form of
 * SampleFileWriterError, and the equality of VTVideoEncoderSettings. The error test is driven by a
 * table. causeWith builds a platform::Error with or without its own texts, each row pairs a case
 * and possibly such a cause with the texts expected from it, and one loop compares the error
 * itself and then what toError() makes of it. Both tests work on values in memory and need no
 * server or file.
 */
#include "recording/SampleFileWriterError.h"
#include "recording/VTVideoEncoderSettings.h"

#include <gtest/gtest.h>

using Case = SampleFileWriterError::Case;

namespace {

// Leaves a key out of the info map when its text is empty, so causeWith({}, {}) carries no reason
// and no suggestion, rather than empty ones. The default code is the number that rows expect
// inside texts such as "Error code -11800."
platform::Error causeWith(const QString& reason, const QString& suggestion, qint64 code = -11800)
{
    QVariantMap info;
    if (!reason.isEmpty())
        info.insert(platform::LocalizedFailureReasonErrorKey, reason);
    if (!suggestion.isEmpty())
        info.insert(platform::LocalizedRecoverySuggestionErrorKey, suggestion);
    return platform::Error(QStringLiteral("AVFoundationErrorDomain"), code, info);
}

const QString setUp = QStringLiteral("Saving the recording to a file could not be set up.");

} // namespace

TEST(SampleFileWriterError, TextsComeFromTheCaseAndItsCause)
{
    const platform::Error bare = causeWith({}, {});
    const platform::Error full = causeWith(QStringLiteral("Disk full."), QStringLiteral("Free some space."));
    struct Row {
        SampleFileWriterError error;
        QString description;
        // A missing text and an empty one are different results: generalError with the bare cause
        // has an empty reason, but its suggestion is absent.
        std::optional<QString> reason;
        std::optional<QString> suggestion;
    };
    // The cases use the cause's reason differently. couldNotSetupAssetWriter shows "Disk full."
    // alone, couldNotReplaceFile appends it to its own sentence, and couldNotStartWriting puts it
    // between its sentence and the code. A suggestion from the cause wins over the case's own:
    // couldNotReplaceFile gives its advice about permissions only with the bare cause.
    const Row rows[] = {
        {{Case::couldNotSetupAssetWriter, bare},
         setUp,
         QStringLiteral("Creating the asset writer failed with error -11800."),
         std::nullopt},
        {{Case::couldNotSetupAssetWriter, full},
         setUp,
         QStringLiteral("Disk full."),
         QStringLiteral("Free some space.")},
        {{Case::couldNotReplaceFile, bare},
         setUp,
         QStringLiteral("A file exists as the destination location and could not be replaced."),
         QStringLiteral(
             "Check the destination's locations file permissions, and delete the existing file if desired. "
             "Otherwise, choose a different file location to record to.")},
        {{Case::couldNotReplaceFile, full},
         setUp,
         QStringLiteral("A file exists as the destination location and could not be replaced. Disk full."),
         QStringLiteral("Free some space.")},
        {{Case::couldNotStartWriting, bare},
         setUp,
         QStringLiteral("The SampleFileWriter could not start writing. Error code -11800."),
         std::nullopt},
        {{Case::couldNotStartWriting, full},
         setUp,
         QStringLiteral("The SampleFileWriter could not start writing. Disk full. Error code -11800."),
         QStringLiteral("Free some space.")},
        {{Case::couldNotStartSession, bare},
         setUp,
         QStringLiteral(
             "The SampleFileWriter was not ready to after starting the writing session. Error code -11800."),
         std::nullopt},
        {{Case::assetWriterInputError, full},
         QStringLiteral("Saving the recording to a file must be stopped because of an error."),
         QStringLiteral(
             "The SampleFileWriter could not write the media sample to the file. Disk full. Error code "
             "-11800."),
         QStringLiteral("Free some space.")},
        {{Case::generalError, bare},
         QStringLiteral("Saving the recording to a file encountered an error."),
         QString(),
         std::nullopt},
        {{Case::generalError, full},
         QStringLiteral("Saving the recording to a file encountered an error."),
         QStringLiteral("Disk full."),
         QStringLiteral("Free some space.")},
        {SampleFileWriterError(Case::couldNotAddAssetWriterVideoInput), setUp,
         QStringLiteral("The video input could not be added to the asset writer."),
         QStringLiteral("Check the recording's video parameters and try again.")},
        {SampleFileWriterError(Case::couldNotAddAssetWriterAudioInput), setUp,
         QStringLiteral("The audio input could not be added to the asset writer."),
         QStringLiteral("Check the recording's audio parameters and try again.")},
    };
    for (const Row& row : rows) {
        // The case's number is also the code that the converted error must carry. Rows that share
        // a case print the same number on failure, so the compared texts tell them apart.
        const int position = static_cast<int>(row.error.kind());
        EXPECT_EQ(row.error.errorDescription(), row.description) << position;
        EXPECT_EQ(row.error.failureReason(), row.reason) << position;
        EXPECT_EQ(row.error.recoverySuggestion(), row.suggestion) << position;

        const platform::Error converted = row.error.toError();
        EXPECT_EQ(converted.domain(), QStringLiteral("Quillmote_Orvanta.SampleFileWriterError"));
        EXPECT_EQ(converted.code(), position);
        EXPECT_EQ(converted.localizedDescription(), row.description);
        // The converted error is compared as a plain string, so a missing reason would have to
        // read as an empty one there.
        EXPECT_EQ(converted.localizedFailureReason(), row.reason.value_or(QString()));
    }
}

TEST(VTVideoEncoderSettings, EqualOnlyWhenEveryFieldIs)
{
    const VTVideoEncoderSettings settings{
        0x61766331, std::nullopt, QStringLiteral("CABAC"), {1920, 1080}, 8'000'000, 2.0, 30.0};
    EXPECT_EQ(settings, settings);
    VTVideoEncoderSettings empty = settings;
    // Assigning QString() fills the optional with an empty string, whereas the original holds
    // std::nullopt. Equality has to keep the two apart.
    empty.profileLevel = QString();
    EXPECT_NE(empty, settings) << "an empty profile level is not an absent one";
    VTVideoEncoderSettings smaller = settings;
    smaller.dimensions = {1280, 720};
    EXPECT_NE(smaller, settings);
}
