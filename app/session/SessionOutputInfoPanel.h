#pragma once

#include "platform/ui/Panel.h"
#include "recording/SessionConfiguration.h"

#include <functional>
#include <memory>

class QComboBox;

namespace Ui {
class SessionOutputInfoPanel;
}

// The sheet that shows, and before a recording lets the user change, the output choice and the video
// resolution of a session configuration. Its pop-ups' item indexes are those choices' values.
//
// Threads: main thread only; the completion runs there once the sheet has ended.
class SessionOutputInfoPanel : public platform::Panel {
    Q_OBJECT
public:
    using Completion = std::function<void(int returnCode, const SessionConfiguration& configuration)>;

    explicit SessionOutputInfoPanel(QWidget* parent = nullptr);
    ~SessionOutputInfoPanel() override;

    QComboBox* outputPopup() const;
    QComboBox* videoPopup() const;

    void beginSheet(QWidget* window, const SessionConfiguration& configuration, bool editable,
                    Completion completion);
    // Ends the sheet with return code 1.
    void ok();

    // The configuration the sheet hands back: the one given, with the pop-ups' two choices when editable.
    static SessionConfiguration result(const SessionConfiguration& configuration, bool editable,
                                       int outputIndex, int videoIndex);

private:
    std::unique_ptr<Ui::SessionOutputInfoPanel> m_ui;
};
