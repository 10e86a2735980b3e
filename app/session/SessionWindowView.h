#pragma once

#include "app/WindowSizing.h"

#include <QSize>
#include <QString>
#include <optional>

class QWidget;
struct SessionConfiguration;

// The widgets of the session window, as its model tells them what to show. The window controller
// implements it; tests record what it was told.
//
// Threads: main thread only.
class SessionWindowView {
public:
    // A value left empty leaves that control as it was.
    struct ToolbarState {
        bool recordEnabled = true;
        std::optional<QString> recordImage;
        bool pauseEnabled = false;
        std::optional<QString> pauseImage;
        std::optional<bool> devicesEnabled;
        std::optional<bool> outputEnabled;
        bool operator==(const ToolbarState&) const = default;
    };

    using WindowSizing = ::WindowSizing;

    struct DeviceSegments {
        bool systemAudioTinted = false;
        bool microphonesTinted = false;
        bool cameraTinted = false;
        bool operator==(const DeviceSegments&) const = default;
    };

    virtual ~SessionWindowView() = default;

    // The window sheets are shown on; none before it has loaded.
    virtual QWidget* sheetWindow() const = 0;
    virtual bool isWindowVisible() const = 0;
    virtual void closeWindow() = 0;

    virtual void showToolbarState(const ToolbarState& state) = 0;
    virtual void showDeviceSegments(const DeviceSegments& segments) = 0;
    virtual void applyWindowSizing(const WindowSizing& sizing) = 0;
    virtual void showPermissionItem(bool visible) = 0;
    virtual void showAudioLevels(float left, float right) = 0;
    virtual void showRecordingTimestamp(const QString& text) = 0;
    // The session output sheet on a copy of the configuration; its answer goes to the model's
    // outputInfoPanelDidEnd().
    virtual void showOutputSheet(const SessionConfiguration& configuration, bool editable) = 0;

    // The live preview and its overlays.
    virtual void showCaptureSession() = 0;
    virtual QSize canvasSize() const = 0;
    virtual void flashCanvas() = 0;
    virtual void setPausedBezelVisible(bool visible) = 0;
};
