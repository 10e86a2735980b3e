/*
 * Loads the custom-size form on demand and gives access to its two number fields, which exist only
 * after loadView() has run.
 */
#include "export/panels/ExportDimensionsPopoverViewController.h"

#include "ui_ExportDimensionsPopoverViewController.h"

ExportDimensionsPopoverViewController::ExportDimensionsPopoverViewController(QObject* parent)
    : ViewController(parent)
{}

// Defined here, where the generated form class is complete, because the unique_ptr needs the full
// type to delete it.
ExportDimensionsPopoverViewController::~ExportDimensionsPopoverViewController() = default;

void ExportDimensionsPopoverViewController::loadView()
{
    m_ui = std::make_unique<Ui::ExportDimensionsPopoverViewController>();
    loadViewFromForm(*m_ui);
}

platform::NumberField* ExportDimensionsPopoverViewController::widthField() const
{
    return m_ui ? m_ui->widthField : nullptr;
}

platform::NumberField* ExportDimensionsPopoverViewController::heightField() const
{
    return m_ui ? m_ui->heightField : nullptr;
}
