#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

// Manages a view that is made only when it is first asked for: view() loads it (loadView(), by default
// from the controller's interface file through loadViewFromForm()) and then calls viewDidLoad(), once.
// Each time the view is about to be shown viewWillAppear() is called, and viewDidAppear() once it is
// on show (after the events of the showing); a view shown again is told again. A window that the
// window system merely restores tells nothing.
//
// The controller owns its view: the view goes with the controller, even when a container holds it.
//
// Threads: main thread only; the calls above run there.
class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    QWidget* view();
    QWidget* viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_loaded; }

    // A name for finding the controller among others (a tab's, say).
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

protected:
    // Makes the view and hands it to setView(); without one the view is an empty widget.
    virtual void loadView() {}
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}

    void setView(QWidget* view);
    // Builds the view from the form of an interface file (uic's Ui:: class).
    template <typename Form>
    void loadViewFromForm(Form& form)
    {
        auto* made = new QWidget;
        form.setupUi(made);
        setView(made);
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    QString m_identifier;
    bool m_loaded = false;
    // Counts showings, so that a did-appear queued for a showing that is over does not run.
    unsigned m_showing = 0;
};

} // namespace platform
