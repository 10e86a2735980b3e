#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace platform {

// Facts about the operating system and the machine, read from Linux's own sources each time they are
// asked for. None of them names the machine on the network or its user. Any thread may call them.
class SystemInfo {
public:
    struct Version {
        qint64 major = 0;
        qint64 minor = 0;
        qint64 patch = 0;
    };

    // The distribution's version (os-release VERSION_ID: "12" is 12.0.0, "22.04" is 22.4.0); none when
    // the system does not give one.
    static std::optional<Version> operatingSystemVersion();
    // A dotted version text as numbers; missing parts are 0, none when it does not start with a number.
    static std::optional<Version> versionFromText(const QString& text);
    // The distribution's version and build texts as os-release gives them (VERSION_ID, BUILD_ID).
    static std::optional<QString> operatingSystemVersionText();
    static std::optional<QString> operatingSystemBuildText();
    // One value of an os-release file, unquoted; the system's file unless a path is given.
    static std::optional<QString> osReleaseValue(const QString& key, const QString& path = {});

    static QStringList preferredLanguages();

    static bool is64BitCapable();
    // The processor's brand text ("model name" of /proc/cpuinfo).
    static std::optional<QString> cpuBrandString();
    static quint64 cpuCount();
    // The processor's highest clock in megahertz, or its current one where the kernel has no frequency
    // driver; 0 when neither is known.
    static quint64 cpuSpeedMegahertz();
    static quint64 physicalMemoryMegabytes();
    // The machine's product line and model from its firmware tables; none where there are none.
    static std::optional<QString> machineName();
    static std::optional<QString> machineModel();
};

} // namespace platform
