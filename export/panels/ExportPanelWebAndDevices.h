#pragma once

#include "export/panels/AvailableEncodeRates.h"
#include "export/panels/ExportPanelAudioHandler.h"
#include "export/panels/ExportPanelDimensionsHandler.h"
#include "export/panels/ExportPanelFrameRateHandler.h"
#include "export/panels/ExportPanelMultipassHandler.h"
#include "export/panels/ExportPanelQualityHandler.h"
#include "export/panels/ExportPanelViewController.h"

#include <memory>

namespace Ui {
class ExportPanelWebAndDevices;
}

// "Web & Devices": a general movie export with its own file format and video codec choices; the
// handlers edit the rest. MPEG-4 takes no linear PCM or Apple Lossless audio and no JPEG video, so
// choosing it turns those to automatic. Every write of the settings refreshes every control.
//
// Threads: main thread only.
class ExportPanelWebAndDevices : public ExportPanelViewController {
    Q_OBJECT
public:
    explicit ExportPanelWebAndDevices(
        EncodeSampleRateQuery sampleRateQuery = platformEncodeSampleRateQuery());
    ~ExportPanelWebAndDevices() override;

    static ExportSettingsAVFoundation defaultSettings();
    QString title() const override;

    void formatChanged(platform::PopUpButton& sender);
    void videoCodecChanged(platform::PopUpButton& sender);
    void updateControls();
    void updateVideoCodecItems();

    // Null until the view has loaded.
    Ui::ExportPanelWebAndDevices* ui() const { return m_ui.get(); }
    ExportPanelDimensionsHandler* dimensionsHandler() const { return m_dimensionsHandler.get(); }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override { updateControls(); }
    void settingsDidChange() override { updateControls(); }

private:
    EncodeSampleRateQuery m_sampleRateQuery;
    std::unique_ptr<Ui::ExportPanelWebAndDevices> m_ui;
    std::unique_ptr<ExportPanelDimensionsHandler> m_dimensionsHandler;
    std::unique_ptr<ExportPanelQualityHandler> m_qualityHandler;
    std::unique_ptr<ExportPanelAudioHandler> m_audioHandler;
    std::unique_ptr<ExportPanelMultipassHandler> m_compressionHandler;
    std::unique_ptr<ExportPanelFrameRateHandler> m_frameRateHandler;
};
