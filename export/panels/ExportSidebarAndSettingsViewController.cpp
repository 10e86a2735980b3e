/*
 * Shows one of six export panels beside a list that picks it. The array of panels, the list's rows
 * and the stacked pages are filled in one loop, so a single index means the same destination in
 * all three. A selection change goes through tableViewSelectionDidChange to selectTab, which looks
 * the identifier up among the panels and turns the stack to that page. The lookups cope with a
 * view that has not loaded, because the stack and the form exist only after loading.
 */
#include "export/panels/ExportSidebarAndSettingsViewController.h"

#include "export/panels/ExportPanelFacebook.h"
#include "export/panels/ExportPanelGIF.h"
#include "export/panels/ExportPanelProRes.h"
#include "export/panels/ExportPanelVimeo.h"
#include "export/panels/ExportPanelWebAndDevices.h"
#include "export/panels/ExportPanelYouTube.h"
#include "export/panels/ExportSidebarTableRowView.h"
#include "platform/ui/AnimationContext.h"
#include "ui_ExportSidebarAndSettingsViewController.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

// The order here fixes the order of the rows and pages, and row 0 is the panel shown first.
ExportSidebarAndSettingsViewController::ExportSidebarAndSettingsViewController(
    EncodeSampleRateQuery sampleRateQuery)
    : m_panels{std::make_unique<ExportPanelWebAndDevices>(sampleRateQuery),
               std::make_unique<ExportPanelProRes>(sampleRateQuery),
               std::make_unique<ExportPanelGIF>(),
               std::make_unique<ExportPanelYouTube>(),
               std::make_unique<ExportPanelVimeo>(),
               std::make_unique<ExportPanelFacebook>()}
{}

// Each panel takes its view out of the stack as it goes; the base class then deletes this view.
ExportSidebarAndSettingsViewController::~ExportSidebarAndSettingsViewController() = default;

void ExportSidebarAndSettingsViewController::loadView()
{
    m_ui = std::make_unique<Ui::ExportSidebarAndSettingsViewController>();
    loadViewFromForm(*m_ui);
}

void ExportSidebarAndSettingsViewController::viewDidLoad()
{
    m_tabView = new QStackedWidget(m_ui->settingsContainerView);
    auto* container = new QVBoxLayout(m_ui->settingsContainerView);
    container->setContentsMargins(0, 0, 0, 0);
    container->addWidget(m_tabView);
    QListWidget& table = *m_ui->sidebarTableView;
    // The list does not take ownership of its delegate, so the delegate is made a child of the
    // list.
    table.setItemDelegate(new ExportSidebarTableRowView(&table));
    for (const auto& panel : m_panels) {
        panel->setDelegate(this);
        // The first page added becomes the stack's current one.
        m_tabView->addWidget(panel->view());
        auto* row = new QListWidgetItem(panel->icon(), panel->title(), &table);
        row->setData(Qt::UserRole, panel->identifier());
    }
    connect(&table, &QListWidget::itemSelectionChanged, this,
            &ExportSidebarAndSettingsViewController::tableViewSelectionDidChange);
    // Selected after the connection is made, so the slot runs; page 0 is already current, so
    // selectTab returns without a fade.
    table.setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void ExportSidebarAndSettingsViewController::viewDidAppear()
{
    m_ui->sidebarTableView->setFocus();
}

int ExportSidebarAndSettingsViewController::selectedRow() const
{
    if (!m_ui)
        return 0;
    const QList<QListWidgetItem*> selected = m_ui->sidebarTableView->selectedItems();
    return selected.isEmpty() ? 0 : m_ui->sidebarTableView->row(selected.first());
}

void ExportSidebarAndSettingsViewController::tableViewSelectionDidChange()
{
    selectTab(panelAt(selectedRow()).identifier());
}

void ExportSidebarAndSettingsViewController::selectTab(const QString& identifier)
{
    if (!m_tabView)
        return;
    // Page indexes double as panel indexes here, which holds as long as pages are added only in
    // viewDidLoad's loop.
    for (int index = 0; index < m_tabView->count(); ++index) {
        if (m_panels.at(size_t(index))->identifier() != identifier)
            continue;
        if (index == m_tabView->currentIndex())
            return;
        m_tabView->setCurrentIndex(index);
        const std::chrono::milliseconds duration = platform::AnimationContext::scaled(TabSwitchDuration);
        // The page has already changed by now, so a zero duration or a hidden stack skips only the
        // fade.
        if (duration.count() > 0 && m_tabView->isVisible()) {
            QWidget* page = m_tabView->currentWidget();
            // The page owns the effect and the effect owns the animation. Setting a new effect
            // deletes the previous one, so a fade still running on this page ends with it.
            auto* effect = new QGraphicsOpacityEffect(page);
            page->setGraphicsEffect(effect);
            auto* fade = new QPropertyAnimation(effect, "opacity", effect);
            fade->setDuration(int(duration.count()));
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            // Removing the effect also deletes the animation that is emitting this signal. The
            // queued connection puts that off until the emission has returned.
            connect(
                fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); },
                Qt::QueuedConnection);
            fade->start();
        }
        return;
    }
}

ExportPanelViewController* ExportSidebarAndSettingsViewController::shownPanel() const
{
    // An empty stack reports index -1, which must not reach the array lookup.
    if (!m_tabView || m_tabView->currentIndex() < 0)
        return nullptr;
    return m_panels.at(size_t(m_tabView->currentIndex())).get();
}
