#pragma once

#include "platform/core/Result.h"
#include "platform/media/AssetExportPreset.h"
#include "platform/media/MovieEditor.h"
#include "platform/media/UrlAsset.h"

#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Writes an asset into a new movie file as a named preset says, in the background. The output file
// must not exist; an export that fails or is cancelled removes what it wrote. While it runs the session
// keeps itself alive, so its owner may let go of it.
//
// Threads: create(), createAsynchronously(), the setters, exportAsynchronously() and cancelExport() are
// called on the main thread, and so is progress(); status() and error() may be read from any thread. The
// completion runs on the main thread, exactly once, whatever the outcome; once it has run, cancelExport()
// changes nothing. The pipeline is built and started on the worker pool; the export's end waits for that
// start, on the main thread.
class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
public:
    enum class Status { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

    // Fails when the asset cannot be read, the preset or file type is unknown or does not fit the
    // asset, or an encoder or writer it needs is not installed.
    static Result<std::shared_ptr<AssetExportSession>>
    create(std::shared_ptr<UrlAsset> asset, const QString& presetName, const QString& outputFileType);
    // The same, with the asset read on the worker pool (reading a movie takes a while); the completion
    // runs on the main thread.
    static void
    createAsynchronously(std::shared_ptr<UrlAsset> asset, const QString& presetName,
                         const QString& outputFileType,
                         std::function<void(Result<std::shared_ptr<AssetExportSession>>)> completion);
    ~AssetExportSession();
    AssetExportSession(const AssetExportSession&) = delete;
    AssetExportSession& operator=(const AssetExportSession&) = delete;

    std::shared_ptr<UrlAsset> asset() const { return m_asset; }
    QString presetName() const { return m_preset.name; }
    QString outputFileType() const { return m_fileType; }
    QUrl outputURL() const { return m_outputURL; }
    void setOutputURL(const QUrl& url) { m_outputURL = url; }
    // Puts the movie's index at its front (always so for MPEG-4).
    bool shouldOptimizeForNetworkUse() const { return m_optimizeForNetworkUse; }
    void setShouldOptimizeForNetworkUse(bool optimize) { m_optimizeForNetworkUse = optimize; }
    // The picture size the export writes.
    QSize outputSize() const;

    void exportAsynchronously(std::function<void()> completion);
    void cancelExport();

    Status status() const { return m_status.load(); }
    // 0 to 1: how much of the source's duration has gone through every track's encoder.
    float progress() const;
    std::optional<Error> error() const;

private:
    struct Export;

    AssetExportSession(std::shared_ptr<UrlAsset> asset, UrlAsset::Contents contents, AssetExportPreset preset,
                       QString fileType);
    // What the worker that builds and starts the pipeline hands back: the export, once its file may
    // exist, and whether it runs.
    struct Started {
        std::shared_ptr<Export> exporting;
        platform::Status status;
    };
    platform::Status checkOutput() const;
    Started startPipeline(const QUrl& url, bool optimizeForNetworkUse);
    void didStart(Started started);
    void finish(Status status, std::optional<Error> error);
    void markPriming(std::vector<MovieEditor::TrackEdit> edits);

    const std::shared_ptr<UrlAsset> m_asset;
    const UrlAsset::Contents m_contents;
    const AssetExportPreset m_preset;
    const QString m_fileType;
    QUrl m_outputURL;
    bool m_optimizeForNetworkUse = false;

    std::atomic<Status> m_status = Status::Unknown;
    mutable std::mutex m_errorMutex;
    std::optional<Error> m_error;
    std::function<void()> m_completion;
    std::shared_ptr<Export> m_export;           // set on the main thread once the pipeline has started
    std::shared_ptr<AssetExportSession> m_self; // while an export runs
    bool m_finished = false;
    bool m_starting = false; // the pipeline is being built and started on the worker pool
    std::optional<std::pair<Status, std::optional<Error>>> m_endWhileStarting;
    bool m_markingPriming = false; // the written movie's edit lists are being mended
    bool m_wroteOutput = false;    // the output file is this export's own, to remove if it does not complete
};

} // namespace platform
