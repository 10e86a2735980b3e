#pragma once

#include "export/panels/ExportDimensionsPopoverViewController.h"
#include "foundation/IntSize.h"
#include "platform/ui/Popover.h"

#include <QObject>
#include <functional>
#include <optional>

// Runs the custom-size popover: shown next to a view, it ends when it closes (a click outside it, the
// Escape key), and the completion is called once with the size in its fields, or with none when either
// field is empty or holds no positive whole number.
//
// Threads: main thread only; the completion runs there.
class ExportDimensionsPopoverRunner : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<IntSize>)>;

    explicit ExportDimensionsPopoverRunner(QObject* parent = nullptr);
    ~ExportDimensionsPopoverRunner() override;

    // Replaces the completion of a showing under way.
    void show(QWidget& nextTo, Completion completion);
    void popoverDidClose();

    ExportDimensionsPopoverViewController& viewController() { return m_viewController; }
    platform::Popover& popover() { return m_popover; }
    bool isWaiting() const { return bool(m_completionHandler); }

private:
    std::optional<IntSize> enteredSize() const;

    ExportDimensionsPopoverViewController m_viewController;
    platform::Popover m_popover;
    Completion m_completionHandler;
};
