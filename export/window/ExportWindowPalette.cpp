/*
 * Builds the window's dark palette from fixed grey levels between 0 and 1, plus a blue highlight.
 * Roles that are not set here keep the application's default colours.
 */
#include "export/window/ExportWindowPalette.h"

namespace {

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

QPalette ExportWindowPalette::window()
{
    QPalette palette;
    palette.setColor(QPalette::Window, grey(0.16));
    palette.setColor(QPalette::WindowText, grey(0.9));
    palette.setColor(QPalette::Base, grey(0.1));
    palette.setColor(QPalette::AlternateBase, grey(0.14));
    palette.setColor(QPalette::Text, grey(0.9));
    palette.setColor(QPalette::Button, grey(0.235));
    palette.setColor(QPalette::ButtonText, grey(0.9));
    palette.setColor(QPalette::PlaceholderText, grey(0.5));
    palette.setColor(QPalette::Highlight, QColor(38, 110, 210));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Must follow the calls above: setting a role without a group sets it for all groups and would
    // overwrite these dimmer disabled texts.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, grey(0.45));
    return palette;
}

QColor ExportWindowPalette::titlebar()
{
    return grey(0.056);
}
