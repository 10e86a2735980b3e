/*
 * Keeps a tag and a hidden flag for each item in the combo box's own item data, so they stay with
 * the item when indexes shift. Selecting by tag searches the items for the first match and then
 * sets the index. The last two selections are remembered so that userChose(), which runs on the
 * user's choices only, can take one back or send the action.
 */
#include "platform/ui/PopUpButton.h"

#include <QListView>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <utility>

namespace platform {

PopUpButton::PopUpButton(QWidget* parent)
    : QComboBox(parent)
{
    // Going from item 0 to item 2 leaves 2 as current and 0 as previous. Qt emits this signal
    // before activated, so userChose() already finds both up to date.
    connect(this, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_previousIndex = std::exchange(m_currentIndex, index); });
    connect(this, &QComboBox::activated, this, &PopUpButton::userChose);
}

QStandardItem* PopUpButton::item(int index) const
{
    // Null when the box was given a model of another kind; setItemHidden() then does nothing.
    const auto* items = qobject_cast<const QStandardItemModel*>(model());
    return items ? items->item(index, modelColumn()) : nullptr;
}

void PopUpButton::addItemWithTag(const QString& title, int tag)
{
    addItem(title);
    setItemTag(count() - 1, tag);
}

int PopUpButton::itemTag(int index) const
{
    return itemData(index, TagRole).toInt();
}

void PopUpButton::setItemTag(int index, int tag)
{
    if (index >= 0 && index < count())
        setItemData(index, tag, TagRole);
}

int PopUpButton::indexOfItemWithTag(int tag) const
{
    // An item without a tag also reads as 0, so the validity check keeps a search for tag 0 from
    // finding it.
    for (int index = 0; index < count(); ++index)
        if (itemData(index, TagRole).isValid() && itemTag(index) == tag)
            return index;
    return -1;
}

bool PopUpButton::selectItemWithTag(int tag)
{
    const int index = indexOfItemWithTag(tag);
    if (index == -1)
        return false;
    setCurrentIndex(index);
    return true;
}

std::optional<int> PopUpButton::selectedTag() const
{
    if (currentIndex() == -1)
        return std::nullopt;
    return itemTag(currentIndex());
}

bool PopUpButton::isItemHidden(int index) const
{
    return itemData(index, HiddenRole).toBool();
}

void PopUpButton::setItemHidden(int index, bool hidden)
{
    QStandardItem* hiddenItem = item(index);
    if (!hiddenItem)
        return;
    hiddenItem->setData(hidden, HiddenRole);
    // Disabled as well as out of the list: the arrow keys, the wheel and typing skip disabled items.
    hiddenItem->setEnabled(!hidden);
    // The list the pop-up opens is a list view unless someone gave it another.
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setRowHidden(index, hidden);
}

QString PopUpButton::itemTagsText() const
{
    QStringList tags;
    for (int index = 0; index < count(); ++index)
        tags << QString::number(itemTag(index));
    return tags.join(QStringLiteral(", "));
}

void PopUpButton::setItemTags(const QString& text)
{
    // All parts are parsed before a tag is set, so "0, 1, x" leaves the items as they were. Empty
    // parts are skipped: "3,,5" gives 3 and 5.
    QList<int> tags;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        tags << part.trimmed().toInt(&ok);
        if (!ok) {
            qWarning("Pop-up button %s: \"%s\" is no list of tags", qPrintable(objectName()),
                     qPrintable(text));
            return;
        }
    }
    // Surplus tags are ignored, and items beyond the end of the list keep theirs.
    for (int index = 0; index < qMin(count(), int(tags.size())); ++index)
        setItemTag(index, tags[index]);
}

void PopUpButton::userChose(int index)
{
    if (index != -1 && isItemHidden(index)) {
        // No way of the user's may land on a hidden item; should one, it is undone and sends nothing.
        const QSignalBlocker quiet(this);
        // With signals blocked the constructor's handler does not run, so m_currentIndex is set by
        // hand. Moving from 1 to a hidden 3 had made them 3 and 1; afterwards both are 1.
        setCurrentIndex(m_previousIndex);
        m_currentIndex = m_previousIndex;
        return;
    }
    sendAction();
}

} // namespace platform
