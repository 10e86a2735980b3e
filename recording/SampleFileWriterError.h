#pragma once

#include "foundation/QuillmoteError.h"
#include "platform/core/Error.h"

#include <optional>

// The errors of the retired sample file writer; nothing raises them today. The first six cases carry the
// platform error that caused them, whose failure reason, recovery suggestion and code complete the texts.
// Converted to a platform error: this type's domain, the case's position as code.
class SampleFileWriterError final : public QuillmoteError {
public:
    enum class Case {
        couldNotSetupAssetWriter,
        couldNotReplaceFile,
        couldNotStartWriting,
        couldNotStartSession,
        assetWriterInputError,
        generalError,
        couldNotAddAssetWriterVideoInput,
        couldNotAddAssetWriterAudioInput,
    };

    static inline const QString Domain = QStringLiteral("Quillmote_Orvanta.SampleFileWriterError");

    // A case with a cause (the first six).
    SampleFileWriterError(Case kind, const platform::Error& cause);
    // couldNotAddAssetWriterVideoInput or couldNotAddAssetWriterAudioInput.
    explicit SampleFileWriterError(Case kind);

    Case kind() const { return m_kind; }
    std::optional<platform::Error> cause() const { return m_cause; }

    QString errorDomain() const override { return Domain; }
    qint64 errorCode() const override { return static_cast<qint64>(m_kind); }
    QVariantMap errorUserInfo() const override;
    std::optional<QString> errorDescription() const override;
    std::optional<QString> failureReason() const override;
    std::optional<QString> recoverySuggestion() const override;
    std::optional<QString> helpAnchor() const override { return std::nullopt; }

private:
    std::optional<QString> causeReason() const;
    std::optional<QString> causeSuggestion() const;
    // The base text, joined with the cause's reason when it has one, then the cause's code.
    QString reasonWithCauseAndCode(const QString& base) const;

    Case m_kind;
    std::optional<platform::Error> m_cause;
};
