#pragma once

#include "export/model/ExportSettings.h"
#include "export/model/ExportStrategyIdentifier.h"
#include "export/panels/ExportPanelViewControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QIcon>
#include <functional>

// A destination panel of the export window: a view controller that holds the settings of its
// destination and edits them with its controls. Writing the settings stores them and then lets the
// panel refresh its controls (settingsDidChange()); a change of one field goes through the same write.
// The panel never tells its owner of a change: whoever needs the settings reads them.
//
// Threads: main thread only.
class ExportPanelViewController : public platform::ViewController {
    Q_OBJECT
public:
    ~ExportPanelViewController() override;

    ExportStrategyIdentifier strategyIdentifier() const { return m_strategyIdentifier; }
    virtual QString title() const = 0;
    // The application image named like the panel's class; an empty icon when the bundle has none.
    QIcon icon() const;

    ExportSettings settings() const { return m_settings; }
    // Takes an AVFoundation record only; another kind is refused with a log line.
    void setSettings(const ExportSettings& settings);
    // Reads a copy, lets the change edit it and writes it back.
    void changeSettings(const std::function<void(ExportSettings&)>& change);
    bool isSettingSettings() const { return m_isSettingSettings; }

    // Not owned: the owner outlives its panels.
    ExportPanelViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ExportPanelViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The owner's export input; none without an owner or an input.
    const ExportInput* exportInput() const;

protected:
    ExportPanelViewController(ExportStrategyIdentifier identifier, QString className,
                              ExportSettingsAVFoundation defaults);
    // After every write of the settings; the panels that show their settings refresh here.
    virtual void settingsDidChange() {}
    ExportSettingsAVFoundation& storedSettings() { return m_settings; }
    const ExportSettingsAVFoundation& storedSettings() const { return m_settings; }

private:
    ExportPanelViewControllerDelegate* m_delegate = nullptr;
    bool m_isSettingSettings = false;
    ExportSettingsAVFoundation m_settings;
    ExportStrategyIdentifier m_strategyIdentifier;
    QString m_className;
};
