/*
 * Fills the form generated from the ui file and rewrites its title, status text and picture when
 * told to; the status label itself holds the text that is read back.
 */
#include "update-installer/ZQUpdateInstallerWindow.h"

#include "platform/core/Format.h"
#include "ui_ZQUpdateInstallerWindow.h"

#include <QFileIconProvider>
#include <QFileInfo>

ZQUpdateInstallerWindow::ZQUpdateInstallerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::ZQUpdateInstallerWindow>())
{
    m_ui->setupUi(this);
    QFont font = m_ui->statusField->font();
    font.setWeight(QFont::Medium);
    m_ui->statusField->setFont(font);
}

// Defined here because the unique_ptr needs the complete Ui type, which only the generated header
// gives.
ZQUpdateInstallerWindow::~ZQUpdateInstallerWindow() = default;

void ZQUpdateInstallerWindow::setHostApplicationName(const QString& name)
{
    setWindowTitle(platform::format(QStringLiteral("%@ Updater"), name));
    m_ui->statusField->setText(platform::format(QStringLiteral("Installing %@ Update\u2026"), name));
}

void ZQUpdateInstallerWindow::setApplicationIcon(const QString& bundlePath)
{
    // A path that does not exist leaves the present picture in place instead of a generic icon.
    if (!QFileInfo::exists(bundlePath))
        return;
    m_ui->imageView->setPixmap(QFileIconProvider().icon(QFileInfo(bundlePath)).pixmap(64, 64));
}

QString ZQUpdateInstallerWindow::statusText() const
{
    return m_ui->statusField->text();
}
