/*
 * Connects the metadata pane's widgets to an ExportInfoModel, which holds the values and the
 * include flags. User input is written to the model first, and refreshControls then copies the
 * model back to the checkboxes, text fields and date picker. The poster time is not stored: it is
 * read from the player whenever the label or the metadata is built. The form exists only once the
 * view has loaded, so what may run earlier checks for it.
 */
#include "export/window/ExportInfoViewController.h"

#include "platform/ui/CheckBox.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "ui_ExportInfoViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalBlocker>

using Item = ExportInfoModel::Item;
using platform::CheckBox;

namespace {

// The items that have a line edit; field() returns null for the other two, so loops over fields
// use this list.
constexpr Item textItems[] = {Item::description, Item::tags, Item::author};
constexpr Item allItems[] = {Item::poster, Item::description, Item::tags, Item::author, Item::creationDate};

} // namespace

ExportInfoViewController::ExportInfoViewController(ExportInfoModel::Clock now)
    : m_model(std::move(now))
{}

ExportInfoViewController::~ExportInfoViewController() = default;

platform::PlayerView* ExportInfoViewController::playerView()
{
    // Asking for the view makes sure it is loaded, so the form can be used on the next line.
    view();
    return m_ui->playerView;
}

void ExportInfoViewController::loadView()
{
    m_ui = std::make_unique<Ui::ExportInfoViewController>();
    loadViewFromForm(*m_ui);
}

void ExportInfoViewController::viewDidLoad()
{
    // The form's initial title has to be copied by hand, since reset leaves the title alone and
    // the signals are not connected yet.
    m_model.setTitle(m_ui->titleField->text());
    m_model.reset();
    connect(m_ui->titleField, &QLineEdit::editingFinished, this, &ExportInfoViewController::titleChanged);
    // Every change, typed or not: the first title comes from whoever shows the pane.
    connect(m_ui->titleField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setTitle(text); });
    // textEdited fires for the user's typing but not for setText, so refreshControls can fill a
    // field without turning its item on.
    for (const Item item : textItems)
        connect(field(item), &QLineEdit::textEdited, this,
                [this, item](const QString& text) { controlTextDidChange(item, text); });
    connect(m_ui->creationDatePicker, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& date) { m_model.setCreationDate(date); });
    for (const Item item : allItems)
        checkbox(item)->setAction(this, &ExportInfoViewController::checkboxChanged);
    for (QWidget* editor :
         {static_cast<QWidget*>(m_ui->titleField), static_cast<QWidget*>(m_ui->descriptionField),
          static_cast<QWidget*>(m_ui->tagsField), static_cast<QWidget*>(m_ui->authorField)})
        editor->installEventFilter(this);
    refreshControls();
}

void ExportInfoViewController::viewDidAppear()
{
    if (platform::Player* player = m_ui->playerView->player())
        player->pause();
}

bool ExportInfoViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Return ends the editing and goes no further, so it never presses the window's default button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Taking the focus away makes the line edit report the end of editing, which for the
            // title leads to titleChanged. The field itself never receives the key.
            if (auto* editor = qobject_cast<QWidget*>(watched)) {
                if (QWidget* window = editor->window(); window && window->focusWidget())
                    window->focusWidget()->clearFocus();
                else
                    editor->clearFocus();
            }
            event->accept();
            return true;
        }
    }
    return platform::ViewController::eventFilter(watched, event);
}

void ExportInfoViewController::titleChanged()
{
    // The model is given the field's current text before it judges it. A title of blanks only is
    // replaced there, and the replacement is then written back to the field.
    m_model.setTitle(m_ui->titleField->text());
    if (!m_model.finishTitleEditing())
        return;
    QApplication::beep();
    m_ui->titleField->setText(m_model.title());
}

void ExportInfoViewController::controlTextDidChange(Item item, const QString& text)
{
    m_model.textDidChange(item, text);
    // Typing has turned the item on in the model, and this makes its checkbox show it.
    refreshControls();
}

// One action serves all five checkboxes, so the sender is matched against each item's box. Turning
// an item off also clears its value in the model, and the refresh then empties the field or resets
// the date shown.
void ExportInfoViewController::checkboxChanged(CheckBox& sender)
{
    for (const Item item : allItems) {
        if (checkbox(item) != &sender)
            continue;
        const bool on = sender.state() == CheckBox::State::On;
        m_model.setIncluded(item, on);
        if (item == Item::poster && !on)
            if (platform::Player* player = m_ui->playerView->player())
                player->seek(platform::MediaTime::zero());
        refreshControls();
        // Comes after the model and the player have changed, so the label is built from the new
        // flag and the new position.
        if (item == Item::poster)
            updatePosterTimestamp();
        return;
    }
}

void ExportInfoViewController::updatePosterTimestamp()
{
    if (!m_ui)
        return;
    const ExportInfoModel::PosterLabel label = m_model.posterLabel(playerTime());
    m_ui->posterTimestampField->setText(label.text);
    // No value means the label's visibility is to be left as it is.
    if (label.visible)
        m_ui->posterTimestampField->setVisible(*label.visible);
}

ExportMetadata ExportInfoViewController::metadata() const
{
    return m_model.metadata(playerTime());
}

// Gives none both before the view has loaded and when the player view has no player, so callers
// need not tell the two apart.
std::optional<platform::MediaTime> ExportInfoViewController::playerTime() const
{
    platform::Player* player = m_ui ? m_ui->playerView->player() : nullptr;
    if (!player)
        return std::nullopt;
    return player->currentTime();
}

void ExportInfoViewController::refreshControls()
{
    for (const Item item : allItems) {
        // Blocks the signals the checkbox would send, since this change comes from the model and
        // not from the user.
        const QSignalBlocker blocking(checkbox(item));
        checkbox(item)->setState(m_model.isIncluded(item) ? CheckBox::State::On : CheckBox::State::Off);
    }
    // setText moves the cursor to the end. While the user types in the middle of a field, the
    // model already holds the same text, so the comparison leaves the cursor where it is.
    for (const Item item : textItems)
        if (field(item)->text() != m_model.text(item))
            field(item)->setText(m_model.text(item));
    if (m_ui->creationDatePicker->dateTime() != m_model.creationDate()) {
        // Without the block, the picker's change signal would write the date straight back into
        // the model.
        const QSignalBlocker blocking(m_ui->creationDatePicker);
        m_ui->creationDatePicker->setDateTime(m_model.creationDate());
    }
}

CheckBox* ExportInfoViewController::checkbox(Item item) const
{
    switch (item) {
    case Item::poster:
        return m_ui->posterButton;
    case Item::description:
        return m_ui->descriptionButton;
    case Item::tags:
        return m_ui->tagsButton;
    case Item::author:
        return m_ui->authorButton;
    case Item::creationDate:
        return m_ui->creationDateButton;
    }
    return nullptr;
}

QLineEdit* ExportInfoViewController::field(Item item) const
{
    switch (item) {
    case Item::description:
        return m_ui->descriptionField;
    case Item::tags:
        return m_ui->tagsField;
    case Item::author:
        return m_ui->authorField;
    case Item::poster:
    case Item::creationDate:
        break;
    }
    return nullptr;
}
