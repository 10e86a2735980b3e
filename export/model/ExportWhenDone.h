#pragma once

#include "export/model/YouTubeUploadSettings.h"
#include "platform/core/JsonDecoder.h"
#include "platform/core/Result.h"

#include <QDebug>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

// What is to happen after an export: nothing, open the file in an application, run a script, or upload
// it. Data only: this system carries none of them out, and the export window always asks for nothing.
// Serial form: [0], [1, bundle identifier], [2, script URL], [3, upload settings]; the codes are fixed.
class ExportWhenDone {
public:
    enum class Case : qint64 { nothing = 0, openInApplication = 1, customScript = 2, YouTube = 3 };

    static ExportWhenDone nothing() { return ExportWhenDone(Nothing{}); }
    static ExportWhenDone openInApplication(const QString& bundleIdentifier)
    {
        return ExportWhenDone(OpenInApplication{bundleIdentifier});
    }
    static ExportWhenDone customScript(const QUrl& scriptURL)
    {
        return ExportWhenDone(CustomScript{scriptURL});
    }
    static ExportWhenDone YouTube(const YouTubeUploadSettings& settings) { return ExportWhenDone(settings); }

    Case kind() const { return static_cast<Case>(m_payload.index()); }
    std::optional<QString> bundleIdentifier() const;
    std::optional<QUrl> scriptURL() const;
    std::optional<YouTubeUploadSettings> uploadSettings() const;

    // The case and its payload, with an upload password redacted.
    QString debugDescription() const;

    // Fails for a script URL that is not an absolute URL.
    platform::Result<nlohmann::ordered_json> json(const QString& codingPath = {}) const;
    static platform::Result<ExportWhenDone> fromJson(const platform::JsonDecoder& decoder);

    bool operator==(const ExportWhenDone&) const = default;

private:
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    struct OpenInApplication {
        QString bundleIdentifier;
        bool operator==(const OpenInApplication&) const = default;
    };
    struct CustomScript {
        QUrl scriptURL;
        bool operator==(const CustomScript&) const = default;
    };
    // The alternatives in the order of the case codes.
    using Payload = std::variant<Nothing, OpenInApplication, CustomScript, YouTubeUploadSettings>;

    explicit ExportWhenDone(Payload payload)
        : m_payload(std::move(payload))
    {}

    Payload m_payload;
};

QDebug operator<<(QDebug debug, const ExportWhenDone& whenDone);
