/*
 * Builds the texts of a writer error from its case and, where there is one, the platform error
 * behind it. errorUserInfo() gathers the description, reason and suggestion under the platform's
 * keys, leaving out those that are absent. The cause's texts pass through one filter that treats
 * an empty text as none, so the callers need a single test to choose between them and the built-in
 * wording.
 */
#include "recording/SampleFileWriterError.h"

#include "platform/core/Format.h"
#include "platform/core/Localization.h"

using platform::format;
using platform::localized;

namespace {

// Puts one space between the two texts; without a reason the base stays as it is, with no trailing
// space.
QString joined(const QString& base, const std::optional<QString>& reason)
{
    return reason ? format(QStringLiteral("%@ %@"), base, *reason) : base;
}

// Lets an empty text from the cause fall back like a missing one, where it would otherwise replace
// the built-in wording with nothing.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

SampleFileWriterError::SampleFileWriterError(Case kind, const platform::Error& cause)
    : m_kind(kind)
    , m_cause(cause)
{}

// Leaves the cause unset, so the cause helpers return nothing.
SampleFileWriterError::SampleFileWriterError(Case kind)
    : m_kind(kind)
{}

QVariantMap SampleFileWriterError::errorUserInfo() const
{
    QVariantMap info;
    // Each key is set only when its text exists, so a reader can tell a missing text from an empty
    // one.
    if (const std::optional<QString> description = errorDescription())
        info.insert(platform::LocalizedDescriptionKey, *description);
    if (const std::optional<QString> reason = failureReason())
        info.insert(platform::LocalizedFailureReasonErrorKey, *reason);
    if (const std::optional<QString> suggestion = recoverySuggestion())
        info.insert(platform::LocalizedRecoverySuggestionErrorKey, *suggestion);
    return info;
}

std::optional<QString> SampleFileWriterError::errorDescription() const
{
    switch (m_kind) {
    case Case::assetWriterInputError:
        return localized("Saving the recording to a file must be stopped because of an error.");
    case Case::generalError:
        return localized("Saving the recording to a file encountered an error.");
    // These cases all concern the set-up and share the text after the switch.
    case Case::couldNotSetupAssetWriter:
    case Case::couldNotReplaceFile:
    case Case::couldNotStartWriting:
    case Case::couldNotStartSession:
    case Case::couldNotAddAssetWriterVideoInput:
    case Case::couldNotAddAssetWriterAudioInput:
        break;
    }
    return localized("Saving the recording to a file could not be set up.");
}

std::optional<QString> SampleFileWriterError::failureReason() const
{
    switch (m_kind) {
    case Case::couldNotSetupAssetWriter:
        // The cause's reason replaces the built-in text here, while the cases below append it. The
        // error number is shown only when the cause gives no reason.
        if (const std::optional<QString> reason = causeReason())
            return reason;
        return format(localized("Creating the asset writer failed with error %d."),
                      m_cause ? m_cause->code() : 0);
    case Case::couldNotReplaceFile:
        return joined(localized("A file exists as the destination location and could not be replaced."),
                      causeReason());
    case Case::couldNotStartWriting:
        return reasonWithCauseAndCode(localized("The SampleFileWriter could not start writing."));
    case Case::couldNotStartSession:
        return reasonWithCauseAndCode(
            localized("The SampleFileWriter was not ready to after starting the writing session."));
    case Case::assetWriterInputError:
        return reasonWithCauseAndCode(
            localized("The SampleFileWriter could not write the media sample to the file."));
    case Case::generalError:
        // Gives an empty text rather than none when the cause has no reason, so the user info
        // still gets a failure reason key.
        return causeReason().value_or(QString());
    case Case::couldNotAddAssetWriterVideoInput:
        return localized("The video input could not be added to the asset writer.");
    case Case::couldNotAddAssetWriterAudioInput:
        return localized("The audio input could not be added to the asset writer.");
    }
    return std::nullopt;
}

std::optional<QString> SampleFileWriterError::recoverySuggestion() const
{
    switch (m_kind) {
    case Case::couldNotReplaceFile:
        // The cause's own advice comes first, since it may fit the actual failure better than the
        // general hint.
        if (const std::optional<QString> suggestion = causeSuggestion())
            return suggestion;
        return localized(
            "Check the destination's locations file permissions, and delete the existing file if "
            "desired. Otherwise, choose a different file location to record to.");
    // The two input cases answer with fixed advice and do not consult the cause.
    case Case::couldNotAddAssetWriterVideoInput:
        return localized("Check the recording's video parameters and try again.");
    case Case::couldNotAddAssetWriterAudioInput:
        return localized("Check the recording's audio parameters and try again.");
    case Case::couldNotSetupAssetWriter:
    case Case::couldNotStartWriting:
    case Case::couldNotStartSession:
    case Case::assetWriterInputError:
    case Case::generalError:
        break;
    }
    // May be none, and errorUserInfo() then leaves the suggestion out.
    return causeSuggestion();
}

std::optional<QString> SampleFileWriterError::causeReason() const
{
    return m_cause ? nonEmpty(m_cause->localizedFailureReason()) : std::nullopt;
}

std::optional<QString> SampleFileWriterError::causeSuggestion() const
{
    return m_cause ? nonEmpty(m_cause->localizedRecoverySuggestion()) : std::nullopt;
}

// In the untranslated texts, "The SampleFileWriter could not start writing." with the reason "Disk
// full." and code 5 becomes "The SampleFileWriter could not start writing. Disk full. Error code
// 5." Without a cause the code reads 0.
QString SampleFileWriterError::reasonWithCauseAndCode(const QString& base) const
{
    return format(QStringLiteral("%@ Error code %d."), joined(base, causeReason()),
                  m_cause ? m_cause->code() : 0);
}
