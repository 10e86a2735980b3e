#pragma once

#include "export/window/ExportInfoModel.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLineEdit;
namespace platform {
class CheckBox;
class PlayerView;
} // namespace platform
namespace Ui {
class ExportInfoViewController;
}

// The export window's first step: the exported movie's title and, each behind a checkbox that says
// whether it goes into the metadata, its description, tags, author, creation date and poster frame
// (the time the player view's player stands at). Return in a field ends the editing and nothing else.
// The player and the first title come from whoever shows the pane.
//
// Threads: main thread only; the controls' actions run there.
class ExportInfoViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit ExportInfoViewController(ExportInfoModel::Clock now = &QDateTime::currentDateTime);
    ~ExportInfoViewController() override;

    // The recording's name, which a blank title gives way to.
    std::optional<QString> exportInputName() const { return m_model.exportInputName(); }
    void setExportInputName(std::optional<QString> name) { m_model.setExportInputName(std::move(name)); }

    // Built afresh on every read; before the view has loaded it holds an empty name only.
    ExportMetadata metadata() const;
    void updatePosterTimestamp();

    const ExportInfoModel& model() const { return m_model; }
    // Null until the view has loaded.
    Ui::ExportInfoViewController* ui() const { return m_ui.get(); }
    platform::PlayerView* playerView();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void titleChanged();
    void checkboxChanged(platform::CheckBox& sender);
    void controlTextDidChange(ExportInfoModel::Item item, const QString& text);
    void refreshControls();
    platform::CheckBox* checkbox(ExportInfoModel::Item item) const;
    QLineEdit* field(ExportInfoModel::Item item) const;
    std::optional<platform::MediaTime> playerTime() const;

    ExportInfoModel m_model;
    std::unique_ptr<Ui::ExportInfoViewController> m_ui;
};
