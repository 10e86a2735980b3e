#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

namespace Ui {
class ExportDimensionsPopoverViewController;
}
namespace platform {
class NumberField;
}

// The content of the custom-size popover: a width and a height field, which keep what the user typed
// from one showing to the next.
//
// Threads: main thread only.
class ExportDimensionsPopoverViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit ExportDimensionsPopoverViewController(QObject* parent = nullptr);
    ~ExportDimensionsPopoverViewController() override;

    // Null until the view has loaded.
    platform::NumberField* widthField() const;
    platform::NumberField* heightField() const;

protected:
    void loadView() override;

private:
    std::unique_ptr<Ui::ExportDimensionsPopoverViewController> m_ui;
};
