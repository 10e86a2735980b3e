#pragma once

#include "export/model/ExportVideoQualityChoice.h"

// How a record sets its video bit rate; the quality handler edits a record through it.
class ExportSettingsWithVideoQualityBPS {
public:
    virtual ExportVideoQualityChoice videoQualityChoice() const = 0;
    virtual void setVideoQualityChoice(ExportVideoQualityChoice choice) = 0;
    // 0 to 100: the level for the choice level, and for the estimate of the choice automatic.
    virtual qint64 videoQualityLevel() const = 0;
    virtual void setVideoQualityLevel(qint64 level) = 0;
    // The bit rate for the choices level and bitRate.
    virtual qint64 videoBitsPerSecond() const = 0;
    virtual void setVideoBitsPerSecond(qint64 bitsPerSecond) = 0;

protected:
    ExportSettingsWithVideoQualityBPS() = default;
    ExportSettingsWithVideoQualityBPS(const ExportSettingsWithVideoQualityBPS&) = default;
    ExportSettingsWithVideoQualityBPS& operator=(const ExportSettingsWithVideoQualityBPS&) = default;
    ~ExportSettingsWithVideoQualityBPS() = default;
};
