#pragma once

#include "export/panels/AvailableEncodeRates.h"
#include "export/panels/ExportPanelAudioHandler.h"
#include "export/panels/ExportPanelDimensionsHandler.h"
#include "export/panels/ExportPanelFrameRateHandler.h"
#include "export/panels/ExportPanelViewController.h"

#include <memory>

namespace Ui {
class ExportPanelProRes;
}

// "ProRes": a ProRes master movie: size, flavour, frame rate and audio with separate tracks. A chosen
// flavour is stored at once without a refresh; every write of the settings refreshes every control.
//
// Threads: main thread only.
class ExportPanelProRes : public ExportPanelViewController {
    Q_OBJECT
public:
    explicit ExportPanelProRes(EncodeSampleRateQuery sampleRateQuery = platformEncodeSampleRateQuery());
    ~ExportPanelProRes() override;

    static ExportSettingsAVFoundation defaultSettings();
    QString title() const override;

    void videoCodecChanged(platform::PopUpButton& sender);
    void updateControls();

    // Null until the view has loaded.
    Ui::ExportPanelProRes* ui() const { return m_ui.get(); }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override { updateControls(); }
    void settingsDidChange() override { updateControls(); }

private:
    EncodeSampleRateQuery m_sampleRateQuery;
    std::unique_ptr<Ui::ExportPanelProRes> m_ui;
    // Declared after the form: they go before the view's controls.
    std::unique_ptr<ExportPanelDimensionsHandler> m_dimensionsHandler;
    std::unique_ptr<ExportPanelAudioHandler> m_audioHandler;
    std::unique_ptr<ExportPanelFrameRateHandler> m_frameRateHandler;
};
