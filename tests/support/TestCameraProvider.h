#pragma once

#include <QString>
#include <QStringList>

namespace qmotest {

// Test cameras that GStreamer's device monitor lists beside real ones. Each camera's element is a live
// videotestsrc, and each offers 640x480 at 30 and 15 fps, 1280x720, 1920x1080 and 2560x1440 at 30 fps
// (YUY2). Register the provider before anything starts a device monitor; it starts with one camera,
// DefaultCameraID. Cameras added or removed later reach a running monitor as hot-plug messages.
// Call from the main thread only.
class TestCameraProvider {
public:
    static constexpr const char* FactoryName = "qmotestcameraprovider";
    static constexpr const char* DefaultCameraID = "usb-Qmo_Test_Camera_0000-video-index0";
    static constexpr const char* DefaultCameraName = "Test Camera";
    // The key under which each camera's device properties carry its stable id.
    static constexpr const char* UniqueIDProperty = "device.unique-id";

    // Initializes GStreamer when needed and registers the provider once.
    static void registerProvider();
    static void addCamera(const QString& uniqueID, const QString& name);
    static void removeCamera(const QString& uniqueID);
    static QStringList cameraIDs();
};

} // namespace qmotest
