/*
 * Replaces the update, alerts, link opening and termination in the update tests, and writes small
 * bundle folders for a host to read. Tests choose the answers by setting public fields and read
 * counters and lists to learn what was asked. Completion handlers are kept, so a test decides when
 * a download or install ends. A plain assignment to an update's field changes it silently, whereas
 * setDownloading and setProgress also notify observers, so a panel that is already open hears only
 * of the latter.
 */
#pragma once

#include "platform/core/PropertyList.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/UrlOpener.h"
#include "update/ZQUpdateHost.h"
#include "update/ui/ZQUpdateAppTermination.h"
#include "update/ui/ZQUpdateAppUpdate.h"

#include <QDir>
#include <QList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The fakes of the update tests. Threads: main thread only, like what they stand for.

// An update whose state the test sets; it reports changes like the real one and records what was
// asked of it.
class FakeAppUpdate : public ZQUpdateAppUpdate {
public:
    QString version() const override { return build; }
    QString displayVersion() const override { return shownVersion; }
    std::optional<QUrl> releaseNotesURL() const override { return notes; }
    std::optional<QUrl> linkURL() const override { return link; }
    bool canBeDownloaded() const override { return downloadable; }
    bool isDownloading() const override { return downloading; }
    bool isDownloaded() const override { return downloaded; }
    bool isInstalling() const override { return installing; }
    bool isInstalled() const override { return installed; }
    double downloadProgress() const override { return progress; }

    // The progress handler is dropped, and progress reaches observers through setProgress alone.
    // The change is reported last, so an observer called from here finds the completion already
    // stored.
    void downloadWithProgress(ProgressHandler, ErrorHandler completion) override
    {
        ++downloadsStarted;
        downloadCompletion = std::move(completion);
        setDownloading(true);
    }
    // Reports the end of the download but leaves the stored completion uncalled.
    void cancelDownload() override
    {
        ++cancels;
        setDownloading(false);
    }
    // Unlike a download, this sends no change report, so a panel has to refresh itself after the
    // call.
    void installWithErrorHandler(ErrorHandler handler) override
    {
        ++installsStarted;
        installing = true;
        installHandler = std::move(handler);
    }
    void launch() override { ++launches; }
    void ignore() override { ++ignores; }
    // The build alone decides; display version and state play no part.
    bool isEqual(const ZQUpdateAppUpdate& other) const override { return other.version() == build; }

    void setDownloading(bool on)
    {
        downloading = on;
        // The old value is taken to be the opposite, so a change is reported even if the flag
        // already had this value.
        didChangeValueForKey(IsDownloadingKey, !on, on);
    }
    void setProgress(double value)
    {
        // Read before the assignment, so the report carries the true previous value while
        // observers that ask the update get the new one.
        const double old = progress;
        progress = value;
        didChangeValueForKey(DownloadProgressKey, old, value);
    }

    QString build = QStringLiteral("120");
    QString shownVersion = QStringLiteral("1.2");
    // Empty unless a test sets it, so no release notes are requested by default.
    std::optional<QUrl> notes;
    std::optional<QUrl> link = QUrl(QStringLiteral("https://example.com/download"));
    bool downloadable = true;
    bool downloading = false;
    bool downloaded = false;
    bool installing = false;
    bool installed = false;
    double progress = 0;

    int downloadsStarted = 0;
    int cancels = 0;
    int installsStarted = 0;
    int launches = 0;
    int ignores = 0;
    // Set only once the matching call has been made, so a test must start the download or install
    // before using these.
    ErrorHandler downloadCompletion;
    ErrorHandler installHandler;
};

// Keeps what would have been shown and answers with the set code at once, unless told to hold.
struct FakeAlertPresenter : platform::AlertPresenter {
    QList<platform::Alert> shown;
    int reply = 1000;
    bool suppress = false;
    bool hold = false;
    // Holds the latest completion while hold is set; another alert replaces it.
    std::function<void(int)> held;

    void beginSheetModal(const platform::Alert& alert, QWidget*, std::function<void(int)> completion) override
    {
        // Recorded before the answer, so an alert raised from within the completion comes after
        // this one in the list.
        shown.append(alert);
        if (hold)
            held = std::move(completion);
        else if (completion)
            completion(reply);
    }
    void beginSheetModalWithSuppression(const platform::Alert& alert, QWidget* window,
                                        std::function<void(int, bool)> completion) override
    {
        // Copied when the alert is shown, so changing suppress while the answer is held does not
        // alter it. Passing through beginSheetModal gives both kinds of alert the same recording
        // and holding.
        const bool suppressed = suppress;
        beginSheetModal(alert, window, [completion, suppressed](int code) { completion(code, suppressed); });
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const platform::Alert& alert : shown)
            texts.append(alert.messageText());
        return texts;
    }
};

struct FakeUrlOpener : platform::UrlOpener {
    QList<QUrl> opened;
    // Records the address and opens nothing.
    platform::Status openURL(const QUrl& url) override
    {
        opened.append(url);
        return {};
    }
};

// Answers the question with the set answer and records the end.
struct FakeTermination : ZQUpdateAppTermination {
    bool mayTerminate = true;
    int asked = 0;
    int terminated = 0;
    void askToTerminate(std::function<void(bool)> reply) override
    {
        ++asked;
        // The answer comes before askToTerminate returns, so whatever the caller does on a yes has
        // already happened by then.
        reply(mayTerminate);
    }
    void terminate() override { ++terminated; }
};

// A bundle folder with the given information, in a folder of the test's own.
inline QString makeBundle(const QString& folder, const QString& name, const QVariantMap& info)
{
    const QString path = QDir(folder).filePath(name);
    // Creating this folder also creates Contents, which the property list needs. EXPECT is used
    // because the fatal ASSERT form cannot stand in a function that returns a value.
    EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")));
    EXPECT_TRUE(platform::PropertyList::writeFile(info, path + QStringLiteral("/Contents/Info.plist")).ok());
    return path;
}

// The build and the short version are separate entries: bundleInfo("100", "1.0") describes build
// 100 displayed as 1.0.
inline QVariantMap bundleInfo(const QString& build, const QString& shortVersion)
{
    return {{"CFBundleName", "Quillmote Orvanta"},
            {"CFBundleIdentifier", "com.tobrenix.quillmote"},
            {"CFBundleExecutable", "quillmote-orvanta"},
            {"CFBundleVersion", build},
            {"CFBundleShortVersionString", shortVersion}};
}
