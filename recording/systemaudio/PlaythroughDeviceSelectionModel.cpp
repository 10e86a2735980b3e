/*
 * Builds the rows of the play-through chooser from the output devices present at the moment of the
 * call, and finds a device's row again by its unique id.
 */
#include "recording/systemaudio/PlaythroughDeviceSelectionModel.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "recording/systemaudio/AudioHardwareAccess.h"
#include "recording/systemaudio/SystemAudio.h"

QList<PlaythroughDeviceSelectionModel::Item> PlaythroughDeviceSelectionModel::currentItems()
{
    QList<Item> items{{QStringLiteral("Off"), {}, false}, {{}, {}, true}};
    for (const AudioObjectID device : systemAudioOutputDeviceIDs()) {
        const std::optional<QString> uniqueID = audioDeviceUID(device);
        if (!uniqueID || *uniqueID == QuillmoteIdentifiers::LoopbackDeviceUID)
            continue;
        items << Item{audioDeviceName(device), *uniqueID, false};
    }
    return items;
}

int PlaythroughDeviceSelectionModel::indexOfDevice(const QList<Item>& items, const QString& deviceUID)
{
    // Rows without an id are skipped before the comparison, so an empty id gives -1 and not the
    // row of "Off".
    for (int index = 0; index < items.size(); ++index)
        if (!items[index].isSeparator && !items[index].deviceUID.isEmpty() &&
            items[index].deviceUID == deviceUID)
            return index;
    return -1;
}
