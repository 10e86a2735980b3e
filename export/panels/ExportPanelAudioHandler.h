#pragma once

#include "export/model/ExportAudioCodec.h"
#include "export/panels/AvailableEncodeRates.h"

#include <QObject>

class ExportPanelViewController;
namespace platform {
class CheckBox;
class PopUpButton;
} // namespace platform

// The audio controls of a panel: the codec popup (tags are ExportAudioCodec raw values), the sample-rate
// and bit-rate popups, which it fills for the stored codec on every refresh (tags in hertz and in bits
// per second), and, where the panel has one, the separate-tracks checkbox.
//
// Threads: main thread only; the actions run there, and so does the encoder query of a refresh.
class ExportPanelAudioHandler : public QObject {
    Q_OBJECT
public:
    ExportPanelAudioHandler(ExportPanelViewController& viewController, platform::PopUpButton& audioCodecPopup,
                            platform::PopUpButton& audioSampleRatePopup,
                            platform::PopUpButton& audioBitRatePopup,
                            platform::CheckBox* audioSeparateTracksCheckbox,
                            EncodeSampleRateQuery sampleRateQuery);

    void audioCodecChanged(platform::PopUpButton& sender);
    void audioSampleRateChanged(platform::PopUpButton& sender);
    void audioBitRateChanged(platform::PopUpButton& sender);
    void audioSeparateTracksChanged(platform::CheckBox& sender);
    void updateControls();

    void populateSampleRatePopup(ExportAudioCodec codec, platform::PopUpButton& popup) const;
    static void populateBitRatePopup(ExportAudioCodec codec, qint64 sampleRateHz,
                                     platform::PopUpButton& popup);
    // "44.100 kHz", "48 kHz".
    static QString sampleRateTitle(int hertz);

private:
    ExportPanelViewController& m_viewController;
    platform::PopUpButton& m_audioCodecPopup;
    platform::PopUpButton& m_audioSampleRatePopup;
    platform::PopUpButton& m_audioBitRatePopup;
    platform::CheckBox* m_audioSeparateTracksCheckbox;
    EncodeSampleRateQuery m_sampleRateQuery;
};
