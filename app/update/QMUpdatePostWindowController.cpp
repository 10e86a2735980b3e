/*
 * Builds the news window on first request and keeps its page, title and step buttons in line with
 * the model's current post. A step goes to the model first, and only one that moved reaches
 * updateForCurrentPost, which refills the widgets. The widget accessors call window() first, so
 * asking for a widget loads the interface. showWindow makes the controller own itself through
 * m_selfReference; the event filter sees the close and passes that reference to the main queue,
 * which drops it later.
 */
#include "app/update/QMUpdatePostWindowController.h"

#include "foundation/interfacekit/ZQNSSegmentedControl.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Localization.h"
#include "platform/ui/UrlOpener.h"
#include "ui_QMUpdatePostWindowController.h"
#include "update/ui/ZQUpdateReleaseNotesView.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>

namespace {

constexpr int PreviousSegment = 0;
constexpr int NextSegment = 1;

// The window's own background under a dark palette, white under a light one.
void applyBackground(QWidget& window)
{
    QPalette palette = window.palette();
    // Lightness runs from 0 to 255: a palette at 239 counts as light and turns white, one at 50
    // keeps its own colour.
    if (palette.color(QPalette::Window).lightness() >= 128) {
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
    }
    window.setAutoFillBackground(true);
}

} // namespace

std::shared_ptr<QMUpdatePostWindowController> QMUpdatePostWindowController::create(QList<Post> posts)
{
    // The constructor is private, so std::make_shared cannot reach it. A shared pointer must own
    // the controller, because showWindow calls shared_from_this.
    std::shared_ptr<QMUpdatePostWindowController> controller(new QMUpdatePostWindowController);
    controller->setPosts(std::move(posts));
    return controller;
}

QMUpdatePostWindowController::QMUpdatePostWindowController()
    : m_opener(&platform::UrlOpener::standard())
{}

QMUpdatePostWindowController::~QMUpdatePostWindowController()
{
    // The window is destroyed after this body, and its teardown can still send events; with the
    // filter in place they would reach a half-destroyed controller.
    if (m_window)
        m_window->removeEventFilter(this);
}

void QMUpdatePostWindowController::setUrlOpener(platform::UrlOpener* opener)
{
    m_opener = opener;
    if (m_window)
        m_ui->webView->setOpener(opener);
}

QWidget* QMUpdatePostWindowController::window()
{
    if (!m_window) {
        // Both members are set before windowDidLoad, which uses them; updateForCurrentPost would
        // return at once without m_window.
        m_window = std::make_unique<QWidget>();
        m_ui = std::make_unique<Ui::QMUpdatePostWindowController>();
        m_ui->setupUi(m_window.get());
        windowDidLoad();
    }
    return m_window.get();
}

QLabel* QMUpdatePostWindowController::titleTextField()
{
    window();
    return m_ui->titleTextField;
}

ZQUpdateReleaseNotesView* QMUpdatePostWindowController::webView()
{
    window();
    return m_ui->webView;
}

ZQNSSegmentedControl* QMUpdatePostWindowController::navigationControl()
{
    window();
    return m_ui->navigationControl;
}

void QMUpdatePostWindowController::windowDidLoad()
{
    applyBackground(*m_window);
    m_window->installEventFilter(this);
    m_ui->webView->setOpener(m_opener);

    ZQNSSegmentedControl* control = m_ui->navigationControl;
    control->setSegmentCount(2);
    control->setTrackingMode(ZQNSSegmentedControl::TrackingMode::Momentary);
    const QStyle* style = m_window->style();
    control->segmentButton(PreviousSegment)->setIcon(style->standardIcon(QStyle::SP_ArrowBack));
    control->segmentButton(PreviousSegment)->setToolTip(platform::localized("Previous"));
    control->segmentButton(NextSegment)->setIcon(style->standardIcon(QStyle::SP_ArrowForward));
    control->segmentButton(NextSegment)->setToolTip(platform::localized("Next"));
    control->setTarget(this);
    // The action is a string, so the compiler does not notice when the slot is renamed without it.
    control->setAction("goForwardOrBackward");

    // The list is passed by value, so giving the model its own list is harmless. This resets the
    // index, undoing steps taken before loading.
    m_model.setPosts(m_model.posts()); // the first post
    updateForCurrentPost();
}

void QMUpdatePostWindowController::showWindow()
{
    QWidget* shown = window();
    if (!m_selfReference)
        m_selfReference = shared_from_this();
    // An available area of 1920x1080 at the origin has its centre at (959,539), a 400x300 window
    // at (199,149), so the window moves to (760,390).
    if (const QScreen* screen = shown->screen())
        shown->move(screen->availableGeometry().center() - shown->rect().center());
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void QMUpdatePostWindowController::goForwardOrBackward(QObject* sender)
{
    const auto* control = qobject_cast<ZQNSSegmentedControl*>(sender);
    if (control && control->selectedSegment() == PreviousSegment)
        goPrevious();
    else
        goNext();
}

void QMUpdatePostWindowController::goPrevious()
{
    if (m_model.goPrevious())
        updateForCurrentPost();
}

void QMUpdatePostWindowController::goNext()
{
    if (m_model.goNext())
        updateForCurrentPost();
}

void QMUpdatePostWindowController::updateForCurrentPost()
{
    if (!m_window)
        return;
    if (const std::optional<QUrl> page = m_model.currentPageURL())
        m_ui->webView->load(*page);
    else
        m_ui->webView->load(QUrl()); // no post, or one without a page: nothing, and no late page
    m_ui->titleTextField->setText(m_model.title());
    // With three posts and index 0, the previous segment is off and the next one on; without posts
    // both are off.
    m_ui->navigationControl->setEnabled(m_model.canGoPrevious(), PreviousSegment);
    m_ui->navigationControl->setEnabled(m_model.canGoNext(), NextSegment);
}

bool QMUpdatePostWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void QMUpdatePostWindowController::windowWillClose()
{
    // Moving the reference out below leaves it null, so another close stops here, and a later
    // showWindow takes a new hold.
    if (!m_selfReference)
        return;
    // Let go once the close has been handled: the window is still in use until then.
    platform::DispatchQueue::main().async([held = std::move(m_selfReference)] {});
}
