#pragma once

#include <QWidget>

// The dark box behind the recording controls: a rounded box with a lighter inner gradient, or, in the
// slim toolbar, a flat band with a dark line at each side.
//
// Threads: main thread only.
class ToolbarStatusView : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarStatusView(QWidget* parent = nullptr);

    bool usingSlimToolbar() const { return m_usingSlimToolbar; }
    void setUsingSlimToolbar(bool slim);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_usingSlimToolbar = false;
};
