#pragma once

#include "export/panels/ExportPanelViewController.h"
#include "platform/ui/PopUpButton.h"

#include <QPointer>

class QAbstractButton;
class QComboBox;

// What the online-service panels share: a QuickTime movie with H.264 video and AAC audio, whose size,
// compression passes and frame rate the user picks. The choices are stored and never shown back: the
// controls keep what the user last chose. The upload, account, privacy and category controls have no
// behaviour.
//
// Threads: main thread only.
class ExportServicePanel : public ExportPanelViewController {
    Q_OBJECT
public:
    static ExportSettingsAVFoundation defaultSettings();

    void dimensionsChanged(platform::PopUpButton& sender);
    void compressionChanged(platform::PopUpButton& sender);
    void frameRateChanged(platform::PopUpButton& sender);

    platform::PopUpButton* dimensionsPopup() const { return m_dimensionsPopup; }
    platform::PopUpButton* compressionPopup() const { return m_compressionPopup; }
    platform::PopUpButton* frameRatePopup() const { return m_frameRatePopup; }

protected:
    ExportServicePanel(ExportStrategyIdentifier identifier, QString className);

    // Loads the view from the panel's own form, whose controls carry the same names in every service panel.
    template <typename Form>
    void loadServiceForm(Form& form)
    {
        loadViewFromForm(form);
        m_dimensionsPopup = form.dimensionsPopup;
        m_compressionPopup = form.compressionPopup;
        m_frameRatePopup = form.frameRatePopup;
        m_uploadCheckbox = form.uploadCheckbox;
        m_accountSignInButton = form.accountSignInButton;
        m_accountPopup = form.accountPopup;
        m_privacyPopup = form.privacyPopup;
        m_categoryPopup = form.categoryPopup;
    }
    void viewDidLoad() override;

private:
    QPointer<platform::PopUpButton> m_dimensionsPopup;
    QPointer<platform::PopUpButton> m_compressionPopup;
    QPointer<platform::PopUpButton> m_frameRatePopup;
    QPointer<QAbstractButton> m_uploadCheckbox;
    QPointer<QAbstractButton> m_accountSignInButton;
    QPointer<QComboBox> m_accountPopup;
    QPointer<QComboBox> m_privacyPopup;
    QPointer<QComboBox> m_categoryPopup;
};
