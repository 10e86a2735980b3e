/*
 * Gives the shared service panel its Vimeo identifier, title and form; default settings and popup
 * actions come from the base class.
 */
#include "export/panels/ExportPanelVimeo.h"

#include "platform/core/Localization.h"
#include "ui_ExportPanelVimeo.h"

ExportPanelVimeo::ExportPanelVimeo()
    : ExportServicePanel(ExportStrategyIdentifier::Vimeo, QStringLiteral("ExportPanelVimeo"))
{}

ExportPanelVimeo::~ExportPanelVimeo() = default;

QString ExportPanelVimeo::title() const
{
    return platform::localized("Vimeo");
}

void ExportPanelVimeo::loadView()
{
    m_ui = std::make_unique<Ui::ExportPanelVimeo>();
    loadServiceForm(*m_ui);
}
