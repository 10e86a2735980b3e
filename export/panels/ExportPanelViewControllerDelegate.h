#pragma once

#include "export/panels/ExportInput.h"

#include <optional>

// The owner of a destination panel, through which the panel's control handlers read the recording
// being exported.
class ExportPanelViewControllerDelegate {
public:
    // None until the window's caller has handed it over.
    virtual const std::optional<ExportInput>& exportInput() const = 0;

protected:
    ExportPanelViewControllerDelegate() = default;
    ~ExportPanelViewControllerDelegate() = default;
};
