/*
 * Turns a session configuration into an export preset and file type, makes an export session from
 * them, and runs it behind a ProgressPanel. The two factories differ in how they wait for the
 * export session, and both set its output address before handing out the object. In run, the sheet
 * and the export each end the other: a cancelled sheet cancels the export, and an export that ends
 * closes a sheet still open. The callbacks hold weak references, so none of them keeps the session
 * or its export alive.
 */
#include "app/viewing/TranscodingSession.h"

#include "app/viewing/ProgressPanel.h"
#include "app/viewing/ViewingLogging.h"
#include "platform/core/Localization.h"
#include "platform/media/AssetErrors.h"
#include "platform/media/AssetExportSession.h"
#include "platform/ui/ModalResponse.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

using namespace platform;

namespace {
constexpr int ProgressSteps = 1000;
} // namespace

QString TranscodingSession::presetName(const SessionConfiguration& configuration)
{
    using Resolution = SessionConfiguration::VideoResolution;
    // ProRes is decided first, so the configured resolution plays no part in it.
    if (configuration.output == SessionConfiguration::OutputChoice::proRes)
        return AssetExportPresetProRes422LPCM;
    switch (configuration.resolution) {
    case Resolution::automatic:
        return AssetExportPreset3840x2160;
    // 1440 has no preset of its own here and shares the 1920x1080 one.
    case Resolution::hd1440:
    case Resolution::hd1080:
        return AssetExportPreset1920x1080;
    case Resolution::hd720:
        return AssetExportPreset1280x720;
    }
    return AssetExportPreset3840x2160;
}

QString TranscodingSession::outputFileType(const SessionConfiguration& configuration)
{
    // Only the standard output gets MPEG-4; any other choice, ProRes included, gets a QuickTime
    // movie.
    return configuration.output == SessionConfiguration::OutputChoice::standard ? FileTypeMPEG4
                                                                                : FileTypeQuickTimeMovie;
}

Result<std::shared_ptr<TranscodingSession>>
TranscodingSession::create(const SessionConfiguration& configuration, const QUrl& sourceURL,
                           const QUrl& destinationURL, QWidget* window, const QString& shownFileName)
{
    auto made = AssetExportSession::create(std::make_shared<UrlAsset>(sourceURL), presetName(configuration),
                                           outputFileType(configuration));
    if (!made) {
        qCWarning(lcViewing) << "Cannot save" << sourceURL << ":" << made.error().localizedFailureReason();
        return made.error();
    }
    made.value()->setOutputURL(destinationURL);
    // Puts the movie's index ahead of its media data, so playback can begin before the whole file
    // has been downloaded.
    made.value()->setShouldOptimizeForNetworkUse(true);
    return std::shared_ptr<TranscodingSession>(new TranscodingSession(
        made.value(), window, shownFileName.isEmpty() ? destinationURL.fileName() : shownFileName));
}

void TranscodingSession::createAsynchronously(
    const SessionConfiguration& configuration, const QUrl& sourceURL, const QUrl& destinationURL,
    QWidget* window, const QString& shownFileName,
    std::function<void(Result<std::shared_ptr<TranscodingSession>>)> completion)
{
    // The window can be deleted while the source is being read, so the callback holds it through a
    // QPointer, which then turns null. The shown name is settled now, as in create.
    AssetExportSession::createAsynchronously(
        std::make_shared<UrlAsset>(sourceURL), presetName(configuration), outputFileType(configuration),
        [sourceURL, destinationURL, window = QPointer<QWidget>(window),
         shownFileName = shownFileName.isEmpty() ? destinationURL.fileName() : shownFileName,
         completion](const Result<std::shared_ptr<AssetExportSession>>& made) {
            if (!made) {
                qCWarning(lcViewing) << "Cannot save" << sourceURL << ":"
                                     << made.error().localizedFailureReason();
                completion(made.error());
                return;
            }
            if (!window) {
                qCInfo(lcViewing) << "The window of the save of" << sourceURL << "has gone; nothing is saved";
                completion(AssetErrors::exportNotPossible(localized("The window has been closed.")));
                return;
            }
            made.value()->setOutputURL(destinationURL);
            made.value()->setShouldOptimizeForNetworkUse(true);
            completion(std::shared_ptr<TranscodingSession>(
                new TranscodingSession(made.value(), window, shownFileName)));
        });
}

TranscodingSession::TranscodingSession(std::shared_ptr<AssetExportSession> exportSession, QWidget* window,
                                       QString shownFileName)
    : m_exportSession(std::move(exportSession))
    , m_shownFileName(std::move(shownFileName))
    , m_window(window)
{}

TranscodingSession::~TranscodingSession()
{
    // The panel is a child of the window and may have been deleted with it; the QPointer is then
    // null and the delete does nothing.
    delete m_panel.data();
}

void TranscodingSession::run(std::function<void()> completion)
{
    // A further run replaces the panel of the one before.
    delete m_panel.data();
    m_panel = new ProgressPanel(m_window);
    const std::weak_ptr<AssetExportSession> weakExport = m_exportSession;
    const QString fileName = m_shownFileName;
    m_panel->beginSheet(
        m_window,
        [weakExport, fileName](ProgressPanel& panel) {
            panel.descriptionField()->setText(localized("Exporting\u2026"));
            panel.detailsField()->setText(localized("Saving to ") + fileName);
            panel.progressIndicator()->setRange(0, ProgressSteps);
            // Progress is a fraction scaled to the bar's 1000 steps and cut to a whole number:
            // 0.4256 gives 425. Once the export session is gone, the bar keeps its last value.
            if (const auto exporting = weakExport.lock())
                panel.progressIndicator()->setValue(int(exporting->progress() * ProgressSteps));
        },
        [weakExport](int returnCode) {
            // Any other code, such as the OK sent below when the export ends, leaves nothing to
            // cancel.
            if (returnCode != ModalResponse::Cancel)
                return;
            if (const auto exporting = weakExport.lock())
                exporting->cancelExport();
        });
    // The export session belongs to this object, so a strong reference in its callback would form
    // a cycle.
    const std::weak_ptr<TranscodingSession> weakSelf = weak_from_this();
    m_exportSession->exportAsynchronously([weakSelf, completion = std::move(completion)] {
        const auto self = weakSelf.lock();
        // After a cancel the sheet has already ended, and the panel may have gone with its window;
        // in both cases there is no sheet to close.
        if (self && self->m_panel && self->m_panel->sheetParent())
            self->m_panel->endSheet(ModalResponse::OK);
        // Called even when this object is gone, so the caller still learns that the export ended.
        if (completion)
            completion();
    });
}
