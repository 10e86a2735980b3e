#pragma once

#include "platform/ui/Alert.h"

#include <QString>

// The question before a recording that has not been saved is given up, in the session window and in a
// viewing window alike: Save, Cancel and Delete (also on Ctrl+Backspace).
//
// Threads: main thread only.
class KeepRecordingAlert {
public:
    enum class Answer { save, cancel, remove };

    static platform::Alert make(const QString& messageText);
    // The answer of the alert's return code; any other code is Cancel.
    static Answer answer(int returnCode);
};
