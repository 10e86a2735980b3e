#include "app/preferences/MonitorDeviceSource.h"

#include "recording/systemaudio/AudioHardwareAccess.h"

namespace {

class SystemAudioOutputs final : public MonitorDeviceSource {
public:
    QList<Device> outputDevices() override
    {
        QList<Device> outputs;
        for (const AudioObjectID device : systemAudioOutputDeviceIDs()) {
            // A device that vanished while the list was read has no unique id: it is left out.
            const std::optional<QString> uid = audioDeviceUID(device);
            if (uid)
                outputs.append({*uid, audioDeviceName(device)});
        }
        return outputs;
    }
};

} // namespace

std::shared_ptr<MonitorDeviceSource> MonitorDeviceSource::standard()
{
    return std::make_shared<SystemAudioOutputs>();
}
