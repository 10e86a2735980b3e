#pragma once

#include "platform/core/Result.h"

#include <QString>
#include <QStringList>

// The running sound server's null sinks, through pactl (PulseAudio, or PipeWire's pulse server), run
// from an argument list, never a shell. Runs on the caller's thread and waits for each command.
class SoundServerModules {
public:
    // The module and arguments that make the loopback null sink, as pactl takes them.
    static QStringList loopbackModuleArguments();

    static platform::Result<bool> hasSink(const QString& name);
    // Loads the loopback's null sink unless a sink of its name is there already.
    static platform::Status loadLoopback();
    // Unloads every null-sink module that made a sink of the loopback's name.
    static platform::Status unloadLoopback();

private:
    static platform::Result<QString> pactl(const QStringList& arguments);
};
