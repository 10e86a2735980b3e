#pragma once

#include "platform/core/DisplayAdapterList.h"
#include "update/ZQUpdateExport.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The anonymous description of this computer that an update check may send. It never holds the host
// name, the user's name or any serial number. Gathering reads files and the screen list; build it off
// the GUI thread (see platform::ScreenList). The setters exist to describe another machine.
class ZQUPDATE_EXPORT ZQUpdateSystemProfile {
public:
    // An empty profile; systemProfile() gathers one. The graphics values come from the given display
    // adapters: the model of the last one, the video memory of all that tell it, summed.
    ZQUpdateSystemProfile() = default;
    static ZQUpdateSystemProfile
    systemProfile(const platform::DisplayAdapterList& displayAdapters = platform::DisplayAdapterList());

    static bool isAppleSilicon();
    static std::optional<QString> CPUBrandString();
    static QString CPUFamily(const std::optional<QString>& processorText);
    QString CPUFamily() const { return CPUFamily(m_CPUType); }

    // The fourteen keys in their order, each with its text; keys without a value are left out.
    QList<std::pair<QString, QString>> JSONDictionary() const;
    QString stringValue() const;

    std::optional<QString> OSVersion() const { return m_OSVersion; }
    std::optional<QString> OSBuild() const { return m_OSBuild; }
    std::optional<QString> language() const { return m_language; }
    std::optional<QString> machineName() const { return m_machineName; }
    std::optional<QString> machineModel() const { return m_machineModel; }
    bool is64bit() const { return m_is64bit; }
    std::optional<QString> CPUType() const { return m_CPUType; }
    quint64 CPUCount() const { return m_CPUCount; }
    quint64 CPUSpeed() const { return m_CPUSpeed; }
    quint64 RAM() const { return m_RAM; }
    std::optional<QString> GPUType() const { return m_GPUType; }
    quint64 VRAM() const { return m_VRAM; }
    quint64 numberOfDisplays() const { return m_numberOfDisplays; }
    QString resolutions() const { return m_resolutions; }

    void setOSVersion(const std::optional<QString>& value) { m_OSVersion = value; }
    void setOSBuild(const std::optional<QString>& value) { m_OSBuild = value; }
    void setLanguage(const std::optional<QString>& value) { m_language = value; }
    void setMachineName(const std::optional<QString>& value) { m_machineName = value; }
    void setMachineModel(const std::optional<QString>& value) { m_machineModel = value; }
    void setIs64bit(bool value) { m_is64bit = value; }
    void setCPUType(const std::optional<QString>& value) { m_CPUType = value; }
    void setCPUCount(quint64 value) { m_CPUCount = value; }
    void setCPUSpeed(quint64 value) { m_CPUSpeed = value; }
    void setRAM(quint64 value) { m_RAM = value; }
    void setGPUType(const std::optional<QString>& value) { m_GPUType = value; }
    void setVRAM(quint64 value) { m_VRAM = value; }
    void setNumberOfDisplays(quint64 value) { m_numberOfDisplays = value; }
    void setResolutions(const QString& value) { m_resolutions = value; }

private:
    void gatherOperatingSystem();
    void gatherProcessorAndMemory();
    void gatherScreens();
    void gatherGraphics(const platform::DisplayAdapterList& displayAdapters);
    QList<std::pair<QString, std::optional<QString>>> texts() const;

    std::optional<QString> m_OSVersion;
    std::optional<QString> m_OSBuild;
    std::optional<QString> m_language;
    std::optional<QString> m_machineName;
    std::optional<QString> m_machineModel;
    bool m_is64bit = false;
    std::optional<QString> m_CPUType;
    quint64 m_CPUCount = 0;
    quint64 m_CPUSpeed = 0;
    quint64 m_RAM = 0;
    std::optional<QString> m_GPUType;
    quint64 m_VRAM = 0;
    quint64 m_numberOfDisplays = 0;
    QString m_resolutions;
};
