/*
 * Lists the sound outputs as pairs of identifier and name. Each call asks the shared audio
 * hardware again, so the list follows devices that come and go.
 */
#include "app/MonitorDeviceSource.h"

#include "app/ViewingLogging.h"
#include "platform/audio/AudioHardware.h"

namespace {

class SoundServerDevices final : public MonitorDeviceSource {
public:
    QList<Device> outputDevices() override
    {
        auto& hardware = platform::AudioHardware::shared();
        const auto devices = hardware.devices();
        // A failed listing is logged and returned as an empty list, which callers cannot tell from
        // having no outputs.
        if (!devices) {
            qCWarning(lcViewing) << "The output devices could not be listed:"
                                 << devices.error().localizedDescription();
            return {};
        }
        QList<Device> outputs;
        for (const auto device : devices.value()) {
            const auto output = hardware.isOutputDevice(device);
            const auto uid = hardware.deviceUID(device);
            // A device that vanished while the list was read is left out.
            if (!output || !output.value() || !uid)
                continue;
            // The name is optional: if it cannot be read, the device stays in the list with an
            // empty name.
            const auto name = hardware.deviceName(device);
            outputs.append({uid.value(), name ? name.value() : QString()});
        }
        return outputs;
    }
};

} // namespace

std::shared_ptr<MonitorDeviceSource> MonitorDeviceSource::standard()
{
    // The source holds no state, so separate instances are interchangeable.
    return std::make_shared<SoundServerDevices>();
}
