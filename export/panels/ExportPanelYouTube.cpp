/*
 * Gives the shared service panel its YouTube identifier, title and form; default settings and
 * popup actions come from the base class.
 */
#include "export/panels/ExportPanelYouTube.h"

#include "platform/core/Localization.h"
#include "ui_ExportPanelYouTube.h"

ExportPanelYouTube::ExportPanelYouTube()
    : ExportServicePanel(ExportStrategyIdentifier::YouTube, QStringLiteral("ExportPanelYouTube"))
{}

ExportPanelYouTube::~ExportPanelYouTube() = default;

QString ExportPanelYouTube::title() const
{
    return platform::localized("YouTube");
}

void ExportPanelYouTube::loadView()
{
    m_ui = std::make_unique<Ui::ExportPanelYouTube>();
    loadServiceForm(*m_ui);
}
