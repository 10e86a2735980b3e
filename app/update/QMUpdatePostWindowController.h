#pragma once

#include "app/update/QMUpdatePostWindowModel.h"

#include <QObject>
#include <QWidget>
#include <memory>

class QLabel;
class ZQNSSegmentedControl;
class ZQUpdateReleaseNotesView;

namespace platform {
class UrlOpener;
}

namespace Ui {
class QMUpdatePostWindowController;
}

// The news window: pages through the news posts of the update feed, one post's page at a time under
// "News: " and its title, with a control to step to the previous and the next post. The page is
// fetched over https only and shown without anything it refers to; a click on an http or https link
// opens the user's browser and leaves the post on show. Without posts it shows nothing and offers no
// step either way.
//
// The window is made from its interface file when first asked for. Once shown, the controller keeps
// itself alive until its window closes (its caller need not hold it); the hold is let go after the
// close has been handled.
//
// Threads: main thread only.
class QMUpdatePostWindowController : public QObject,
                                     public std::enable_shared_from_this<QMUpdatePostWindowController> {
    Q_OBJECT
public:
    using Post = QMUpdatePostWindowModel::Post;

    static std::shared_ptr<QMUpdatePostWindowController> create(QList<Post> posts = {});
    ~QMUpdatePostWindowController() override;
    QMUpdatePostWindowController(const QMUpdatePostWindowController&) = delete;
    QMUpdatePostWindowController& operator=(const QMUpdatePostWindowController&) = delete;

    QList<Post> posts() const { return m_model.posts(); }
    // Set before the window is loaded.
    void setPosts(QList<Post> posts) { m_model.setPosts(std::move(posts)); }
    qsizetype currentPostIndex() const { return m_model.currentPostIndex(); }

    // Not owned; outlives the controller. The desktop's browser unless set.
    void setUrlOpener(platform::UrlOpener* opener);

    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    QLabel* titleTextField();
    ZQUpdateReleaseNotesView* webView();
    ZQNSSegmentedControl* navigationControl();
    bool holdsItself() const { return m_selfReference != nullptr; }

    // Keeps the controller alive while the window is open, centres the window and shows it.
    void showWindow();

    void goPrevious();
    void goNext();
    void updateForCurrentPost();

public slots:
    // The navigation control's action: its first segment steps back, any other forward.
    void goForwardOrBackward(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMUpdatePostWindowController();
    void windowDidLoad();
    void windowWillClose();

    QMUpdatePostWindowModel m_model;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Ui::QMUpdatePostWindowController> m_ui;
    platform::UrlOpener* m_opener;
    std::shared_ptr<QMUpdatePostWindowController> m_selfReference;
};
