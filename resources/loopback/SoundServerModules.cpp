/*
 * Runs pactl as a child process to find, load and unload the null sink the loopback records
 * through. The calls that need the server build an argument list and pass it to one runner, which
 * turns a missing program, a timeout or a bad exit into an error. They then read the tab-separated
 * "short" listing that comes back. Loading looks for the sink first and unloading searches the
 * module list, so both can be repeated, and nothing is remembered between calls.
 */
#include "resources/loopback/SoundServerModules.h"

#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/Format.h"
#include "resources/loopback/LoopbackInstallLogging.h"

#include <QProcess>
#include <QStandardPaths>

using namespace platform;

namespace {

const QString NullSinkModule = QStringLiteral("module-null-sink");
constexpr int CommandTimeoutMs = 30000;

Error commandError(const QString& description)
{
    qCWarning(lcLoopbackInstall, "%s", qPrintable(description));
    return Error(QuillmoteIdentifiers::LoopbackInstallErrorDomain, 1,
                 {{LocalizedDescriptionKey, description}});
}

} // namespace

QStringList SoundServerModules::loopbackModuleArguments()
{
    // No shell strips the inner quotes: they go through to the module's own argument parser, which
    // needs them because the description contains a space.
    return {NullSinkModule, QStringLiteral("sink_name=") + QuillmoteIdentifiers::LoopbackDeviceUID,
            QStringLiteral("sink_properties=\"device.description='Quillmote Loopback'\"")};
}

Result<QString> SoundServerModules::pactl(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (program.isEmpty())
        return commandError(QStringLiteral("pactl was not found."));
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started, so that case
    // ends here too.
    if (!process.waitForFinished(CommandTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // After a timeout the child still runs; it is killed and reaped before its error text is
        // read and the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return commandError(format(QStringLiteral("pactl %@ failed: %@"), arguments.join(u' '),
                                   QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

Result<bool> SoundServerModules::hasSink(const QString& name)
{
    Result<QString> sinks = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    if (!sinks)
        return sinks.error();
    for (const QString& line : sinks->split(u'\n', Qt::SkipEmptyParts)) {
        // The second field is compared whole: the line "3<tab>speakers<tab>..." matches "speakers"
        // and not "speaker".
        if (line.section(u'\t', 1, 1) == name)
            return true;
    }
    return false;
}

Status SoundServerModules::loadLoopback()
{
    Result<bool> present = hasSink(QuillmoteIdentifiers::LoopbackDeviceUID);
    if (!present)
        return present.error();
    if (*present)
        return {};
    Result<QString> loaded = pactl(QStringList{QStringLiteral("load-module")} + loopbackModuleArguments());
    if (!loaded)
        return loaded.error();
    return {};
}

Status SoundServerModules::unloadLoopback()
{
    Result<QString> modules =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    if (!modules)
        return modules.error();
    const QString sinkArgument = QStringLiteral("sink_name=") + QuillmoteIdentifiers::LoopbackDeviceUID;
    for (const QString& line : modules->split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        // A line reads index, module name, arguments. The sink argument must match as a whole
        // word, so a sink whose name merely starts with the loopback's stays loaded.
        if (fields.size() < 3 || fields[1] != NullSinkModule ||
            !fields[2].split(u' ', Qt::SkipEmptyParts).contains(sinkArgument))
            continue;
        // The loop goes on after a match, so duplicates are unloaded too; the first failure stops
        // it and leaves earlier unloads in effect.
        if (Result<QString> unloaded = pactl({QStringLiteral("unload-module"), fields[0]}); !unloaded)
            return unloaded.error();
    }
    return {};
}
