#pragma once

#include "export/model/ExportStrategy.h"

#include <QByteArray>
#include <string>

// The starting settings of the Web & Devices panel.
ExportSettingsAVFoundation webAndDevicesSettings();
// A strategy with every field set: full metadata, custom size, and an upload when done.
ExportStrategy fullStrategy();
// The JSON text as Python's json module reads it, one line per text: objects in their key order,
// integers, reals (repr), booleans, nulls and strings told apart.
std::string pythonReading(const QByteArray& json);
