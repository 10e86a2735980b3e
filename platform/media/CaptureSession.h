#pragma once

#include "platform/core/HostClock.h"
#include "platform/media/CaptureConnection.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureOutput.h"

#include <QObject>
#include <QVariantMap>
#include <memory>

namespace platform {

// One GStreamer pipeline on the monotonic host clock that carries inputs through connections to
// outputs. Inputs and outputs come and go while it runs; a failing or vanished input is reported as
// runtimeError() with the error under CaptureSessionErrorKey, and recordings that use it are ended.
//
// Threads: every member is called on the main thread, and runtimeError is emitted there.
class CaptureSession : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    QList<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    QList<std::shared_ptr<CaptureOutput>> outputs() const;
    QList<std::shared_ptr<CaptureConnection>> connections() const;

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    // Connects each port to every output that takes its media and has no connection of it yet.
    bool addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    bool addInputWithNoConnections(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);

    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    bool addOutput(const std::shared_ptr<CaptureOutput>& output);
    bool addOutputWithNoConnections(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);

    bool canAddConnection(const std::shared_ptr<CaptureConnection>& connection) const;
    bool addConnection(const std::shared_ptr<CaptureConnection>& connection);
    void removeConnection(const std::shared_ptr<CaptureConnection>& connection);

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // Sample times are on this clock: the monotonic host clock.
    const HostClock& masterClock() const;

signals:
    void runtimeError(const QVariantMap& userInfo);

private:
    void connectAutomatically(const CaptureDeviceInput& input, const std::shared_ptr<CaptureOutput>& output);
    class Pipeline;
    void reportInputFailure(const std::shared_ptr<CaptureDeviceInput>& input, const Error& error);
    void checkDevicesStillPresent();
    bool connectionIsPresent(const std::shared_ptr<CaptureConnection>& connection) const;

    std::unique_ptr<Pipeline> m_pipeline;
    QList<std::shared_ptr<CaptureDeviceInput>> m_inputs;
    QList<std::shared_ptr<CaptureOutput>> m_outputs;
    QList<std::shared_ptr<CaptureConnection>> m_connections;
    bool m_running = false;
    bool m_watchingDevices = false;
};

} // namespace platform
