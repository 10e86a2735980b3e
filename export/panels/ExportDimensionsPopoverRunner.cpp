/*
 * Shows the custom-size popover and reports its result through a stored completion. show() stores
 * the completion and opens the popover; the close handler set in the constructor leads to
 * popoverDidClose(), which reads both fields and hands over the size.
 */
#include "export/panels/ExportDimensionsPopoverRunner.h"

#include "platform/ui/NumberField.h"

#include <cmath>

namespace {

// A side in pixels: a positive whole number, none for anything else.
std::optional<qint64> pixels(const platform::NumberField* field)
{
    if (!field)
        return std::nullopt;
    const std::optional<double> number = field->number();
    // Refuses an empty field, 0.5 and 1919.5; a NaN fails too, as it is unequal to itself.
    if (!number || *number < 1 || std::trunc(*number) != *number)
        return std::nullopt;
    const qint64 value = field->integerValue();
    return value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ExportDimensionsPopoverRunner::ExportDimensionsPopoverRunner(QObject* parent)
    : QObject(parent)
{
    m_popover.setContentView(m_viewController.view());
    m_popover.setLightAppearance(true);
    m_popover.setAnimates(true);
    m_popover.setCloseHandler(this, [this] { popoverDidClose(); });
}

ExportDimensionsPopoverRunner::~ExportDimensionsPopoverRunner() = default;

void ExportDimensionsPopoverRunner::show(QWidget& nextTo, Completion completion)
{
    m_completionHandler = std::move(completion);
    m_popover.show(nextTo.rect(), &nextTo, Qt::BottomEdge);
    if (auto* width = m_viewController.widthField())
        width->setFocus();
}

void ExportDimensionsPopoverRunner::popoverDidClose()
{
    if (!m_completionHandler)
        return;
    // Emptied before the call, so a second close finds nothing to run, isWaiting() is already
    // false inside the completion, and the completion may call show() again without its new
    // completion being lost.
    const Completion completion = std::exchange(m_completionHandler, nullptr);
    completion(enteredSize());
}

std::optional<IntSize> ExportDimensionsPopoverRunner::enteredSize() const
{
    const auto width = pixels(m_viewController.widthField());
    const auto height = pixels(m_viewController.heightField());
    if (!width || !height)
        return std::nullopt;
    return IntSize{*width, *height};
}
