/*
 * Lets code read and change the audio fields of a settings record without knowing its concrete
 * type, each call being dispatched to the record itself.
 */
#pragma once

#include "export/model/ExportAudioCodec.h"

// The audio fields that every settings record has; the audio handler edits a record through them.
class ExportSettingsWithAudioSettings {
public:
    virtual ExportAudioCodec audioCodec() const = 0;
    virtual void setAudioCodec(ExportAudioCodec codec) = 0;
    virtual qint64 audioSampleRateHz() const = 0;
    virtual void setAudioSampleRateHz(qint64 hz) = 0;
    virtual qint64 audioBitsPerSecond() const = 0;
    virtual void setAudioBitsPerSecond(qint64 bitsPerSecond) = 0;
    virtual bool audioSeparateTracks() const = 0;
    virtual void setAudioSeparateTracks(bool separate) = 0;

protected:
    // Protected, so copying or assigning through a base reference does not compile and cannot
    // slice a record.
    ExportSettingsWithAudioSettings() = default;
    ExportSettingsWithAudioSettings(const ExportSettingsWithAudioSettings&) = default;
    ExportSettingsWithAudioSettings& operator=(const ExportSettingsWithAudioSettings&) = default;
    // Neither public nor virtual: deleting through a base pointer does not compile, so an owner
    // must hold the concrete type.
    ~ExportSettingsWithAudioSettings() = default;
};
