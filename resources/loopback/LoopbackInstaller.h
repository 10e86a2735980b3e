#pragma once

#include "platform/core/Result.h"

#include <QString>

// Installs the loopback driver for the user alone: the driver bundle into its place, the sound-server
// fragments that make the loopback sink at every server start (PulseAudio's from the bundle's executable,
// PipeWire's pulse server's from its resources), and the sink in the running server now. The bundle is
// installed only when it is validly signed by the signer of the application it comes with, and it
// appears at its place whole or not at all (a sibling copy, checked, then renamed over). Runs on the
// caller's thread.
class LoopbackInstaller {
public:
    // The places, under $XDG_DATA_HOME and $XDG_CONFIG_HOME.
    struct Places {
        QString driverBundle;     // <data>/quillmote/QuillmoteLoopback.driver
        QString pulseFragment;    // <config>/pulse/default.pa.d/quillmote-loopback.pa
        QString pulseUserConfig;  // <config>/pulse/default.pa, made only when the user has none
        QString pipewireFragment; // <config>/pipewire/pipewire-pulse.conf.d/quillmote-loopback.conf
    };
    static Places defaultPlaces();

    explicit LoopbackInstaller(Places places = defaultPlaces());

    // Installs the driver bundle at sourceBundle, which the application bundle hostBundle carries.
    // The sink not appearing in the running server now is logged, not a failure: the post-install step
    // restarts the server and looks for it.
    platform::Status install(const QString& sourceBundle, const QString& hostBundle) const;
    // Removes the bundle, the fragments (and the user configuration when it is still the one made here)
    // and the sink; what is not there is not an error.
    platform::Status uninstall() const;

    // The user configuration made when the user has none: the system's, then the user's fragments.
    QByteArray pulseUserConfigText() const;

private:
    platform::Status placeBundle(const QString& sourceBundle, const QByteArray& signer) const;
    platform::Status placeFragments() const;

    Places m_places;
};
