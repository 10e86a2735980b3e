#pragma once

#include <QObject>

class ExportPanelViewController;
class QLabel;
namespace platform {
class NumberField;
class PopUpButton;
class Slider;
} // namespace platform

// The video quality controls of a panel: automatic quality, a level on the slider (which stores the
// bit rate estimated for the source at that level) or a bit rate typed in megabits per second. Each
// edit is written back through the panel's settings, whose refresh calls updateControls(); the field
// the user is typing in is left as typed.
//
// Threads: main thread only; the actions run there.
class ExportPanelQualityHandler : public QObject {
    Q_OBJECT
public:
    ExportPanelQualityHandler(ExportPanelViewController& viewController, platform::PopUpButton& qualityPopup,
                              platform::NumberField& qualityBitRateField, QLabel& qualityLevelLabel,
                              platform::Slider& qualityLevelSlider, QLabel& qualityBitRateLabel);

    void qualityChoiceChanged(platform::PopUpButton& sender);
    void qualityLevelChanged(platform::Slider& sender);
    void controlTextDidChange(platform::NumberField& field);
    void updateControls();
    void updateQualityLevelLabel();

    // The word for a quality level: "Least", "Low", "Med", "High" or "Best".
    static QString qualityWord(qint64 level);

private:
    ExportPanelViewController& m_viewController;
    platform::PopUpButton& m_qualityPopup;
    platform::NumberField& m_qualityBitRateField;
    QLabel& m_qualityLevelLabel;
    platform::Slider& m_qualityLevelSlider;
    QLabel& m_qualityBitRateLabel;
    // While the user's typing is being stored: the refresh leaves the field's text alone.
    bool m_storingTypedBitRate = false;
};
