/*
 * Runs a save panel as a Qt file dialog, made anew for each call. beginSheetModal() copies the
 * panel's settings into the dialog, opens it and returns at once; the answer arrives later through
 * the finished signal, which calls the completion.
 */
#include "platform/ui/SavePanelPresenter.h"

#include "platform/ui/ModalResponse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

// Not the process's working folder, which for a program started from a terminal is anywhere.
QString videosFolder()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The location may be named without existing on disk, so it is tested before use.
    return QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

class DialogSavePanelPresenter final : public SavePanelPresenter {
public:
    void beginSheetModal(const SavePanel& panel, QWidget* window,
                         std::function<void(int, const QUrl&)> completion) override
    {
        auto* dialog = new QFileDialog(window);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Without a window there is nothing to be modal to, so the whole application is blocked
        // instead.
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        if (!panel.allowedFileExtension().isEmpty())
            dialog->setNameFilter(QStringLiteral("*.%1").arg(panel.allowedFileExtension()));
        dialog->setDirectory(panel.directory().isEmpty() ? videosFolder() : panel.directory());
        if (!panel.nameFieldStringValue().isEmpty())
            dialog->selectFile(panel.nameFieldStringValue());
        // The panel is captured by value, since the caller's object may be gone when the user
        // answers.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, panel, completion](int result) {
            // Deferred deletion leaves the dialog alive for reading its files and for the signal
            // still being delivered.
            dialog->deleteLater();
            const QStringList files = dialog->selectedFiles();
            if (result != QDialog::Accepted || files.isEmpty()) {
                completion(ModalResponse::Cancel, QUrl());
                return;
            }
            completion(ModalResponse::OK, QUrl::fromLocalFile(panel.pathWithAllowedExtension(files.first())));
        });
        dialog->open();
    }
};

} // namespace

SavePanelPresenter& SavePanelPresenter::standard()
{
    static DialogSavePanelPresenter presenter;
    return presenter;
}

} // namespace platform
