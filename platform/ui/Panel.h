#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

namespace platform {

// A dialog that can be shown as a sheet: modal for one window only, and ending with a return code that
// is handed to the completion given when it began. Escape and closing the panel end it with Cancel.
//
// Threads: main thread only; the completion runs there, once per sheet, after the panel is hidden.
class Panel : public QDialog {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    void beginSheet(QWidget* window, std::function<void(int returnCode)> completion);
    // Does nothing when the panel is no sheet now.
    void endSheet(int returnCode);
    // The window the panel is a sheet of, or null.
    QWidget* sheetParent() const { return m_sheetParent; }

    void done(int returnCode) override;

private:
    QPointer<QWidget> m_sheetParent;
    std::function<void(int)> m_completion;
};

} // namespace platform
