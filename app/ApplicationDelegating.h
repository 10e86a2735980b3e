#pragma once

#include "platform/core/Error.h"
#include "recording/SessionConfiguration.h"

#include <QSize>
#include <QUrl>
#include <optional>

// What the session window asks of the application: a viewing window for each finished recording.
//
// Threads: main thread only.
class ApplicationDelegating {
public:
    virtual ~ApplicationDelegating() = default;
    virtual void openViewingWindow(const QUrl& movieURL, const SessionConfiguration& configuration,
                                   const QSize& contentSize, bool keepFrame,
                                   const std::optional<platform::Error>& error) = 0;
};
