#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

struct SessionConfiguration;
class SessionControlling;
class SessionWindowView;
class SystemAudioOffer;

namespace platform {
class AlertPresenter;
}

// The session window's three device menus (system audio, microphones, cameras): their entries, rebuilt
// from the devices present and the configuration each time one opens, and what choosing in them
// changes. A choice is an assignment of the session's configuration; a gain slider's movement sets the
// input volumes alone and tells volumesDidChange, so that the window saves them a little later.
//
// Threads: main thread only; the install alert's answer arrives there.
class SessionDeviceMenus : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        SessionControlling* session;
        SessionWindowView* view;
        platform::AlertPresenter* alerts;
        SystemAudioOffer* loopback;
        std::function<void()> volumesDidChange;
    };

    struct CaptureDeviceItem {
        QString uniqueID;
        QString localizedName;
    };

    struct MenuEntry {
        enum class Kind { header, separator, item, slider };
        Kind kind = Kind::item;
        QString title;
        QString action; // the action the item or slider sends
        QVariant representedObject;
        bool checked = false;
        float sliderValue = 0.0f;
        int tag = 0;
    };

    explicit SessionDeviceMenus(Dependencies dependencies, QObject* parent = nullptr);

    QList<MenuEntry> systemAudioMenu() const;
    // The loopback device is never listed.
    QList<MenuEntry> microphonesMenu(const QList<CaptureDeviceItem>& audioDevices) const;
    QList<MenuEntry> camerasMenu(const QList<CaptureDeviceItem>& videoDevices) const;

    // Turning system audio on without the loopback device offers the driver's installer instead.
    void selectedSystemAudio();
    // Choosing the marked microphone records none; another, that one alone at full volume.
    void selectedMicrophone(const QVariant& representedObject);
    void selectedCamera(const QVariant& representedObject);
    // A slider's movement: the volume changes at once; the devices, the default output and the window's
    // size are left alone.
    void changedSystemGain(float value);
    void changedMicGain(int tag, float value);

private:
    void changeConfiguration(const std::function<void(SessionConfiguration&)>& change);
    void changeInputVolumes(const std::function<void(SessionConfiguration&)>& change);

    Dependencies m;
};
