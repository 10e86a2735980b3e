/*
 * Supplies the Facebook panel's identifier, localized title and form, and leaves the rest to the
 * shared service panel.
 */
#include "export/panels/ExportPanelFacebook.h"

#include "platform/core/Localization.h"
#include "ui_ExportPanelFacebook.h"

ExportPanelFacebook::ExportPanelFacebook()
    : ExportServicePanel(ExportStrategyIdentifier::Facebook, QStringLiteral("ExportPanelFacebook"))
{}

// Defined where the form class is complete, as its unique_ptr requires.
ExportPanelFacebook::~ExportPanelFacebook() = default;

QString ExportPanelFacebook::title() const
{
    return platform::localized("Facebook");
}

void ExportPanelFacebook::loadView()
{
    m_ui = std::make_unique<Ui::ExportPanelFacebook>();
    loadServiceForm(*m_ui);
}
