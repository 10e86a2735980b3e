/*
 * Holds a panel's settings record and funnels edits made through changeSettings() into
 * setSettings(), which stores the record and then calls settingsDidChange(). Panels that write
 * through storedSettings() bypass that path and get no refresh.
 */
#include "export/panels/ExportPanelViewController.h"

#include "export/panels/ExportPanelsLogging.h"
#include "platform/core/Bundle.h"

ExportPanelViewController::ExportPanelViewController(ExportStrategyIdentifier identifier, QString className,
                                                     ExportSettingsAVFoundation defaults)
    : m_settings(std::move(defaults))
    , m_strategyIdentifier(identifier)
    , m_className(std::move(className))
{
    setIdentifier(rawValue(identifier));
}

ExportPanelViewController::~ExportPanelViewController() = default;

QIcon ExportPanelViewController::icon() const
{
    const auto path = platform::Bundle::main().pathForResource(m_className, QStringLiteral("png"));
    return path ? QIcon(*path) : QIcon();
}

void ExportPanelViewController::setSettings(const ExportSettings& settings)
{
    const ExportSettingsAVFoundation* record = settings.asAVFoundation();
    if (!record) {
        qCWarning(lcExportPanels) << "The panel" << identifier() << "takes AVFoundation settings only";
        return;
    }
    m_isSettingSettings = true;
    m_settings = *record;
    // Cleared before the notification, so isSettingSettings() is already false while the panel
    // refreshes.
    m_isSettingSettings = false;
    settingsDidChange();
}

void ExportPanelViewController::changeSettings(const std::function<void(ExportSettings&)>& change)
{
    ExportSettings changed = settings();
    change(changed);
    // The write happens even if the change edited nothing, so the refresh still runs.
    setSettings(changed);
}

const ExportInput* ExportPanelViewController::exportInput() const
{
    if (!m_delegate || !m_delegate->exportInput())
        return nullptr;
    // Points into the delegate's own optional, so use it at once and do not store it.
    return &*m_delegate->exportInput();
}
