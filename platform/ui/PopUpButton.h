#pragma once

#include "platform/ui/ActionControl.h"

#include <QComboBox>
#include <optional>

class QStandardItem;

namespace platform {

// A pop-up button whose items carry integer tags: the raw value of the choice each item stands for,
// so that showing a stored value is selecting its tag. Items can be hidden: a hidden item stays in the
// list (its index and tag stay) but the user cannot choose it by mouse, arrow keys, wheel or typing;
// code still can select it.
//
// The action is sent when the user chooses an item, also the one already selected; selecting in code
// (by tag, index or represented object) sends nothing.
//
// Interface files give the tags of their items in the `itemTags` property, in item order
// ("0, 1, 2, 3"); items that code adds take theirs with addItemWithTag().
//
// Threads: main thread only; the action runs there.
class PopUpButton : public QComboBox, public ActionControl<PopUpButton> {
    Q_OBJECT
    Q_PROPERTY(QString itemTags READ itemTagsText WRITE setItemTags)
public:
    // The item data roles of the tag and of the hidden flag.
    static constexpr int TagRole = Qt::UserRole + 1;
    static constexpr int HiddenRole = Qt::UserRole + 2;

    explicit PopUpButton(QWidget* parent = nullptr);

    void addItemWithTag(const QString& title, int tag);
    void removeAllItems() { clear(); }

    // The tag of the item; 0 for an item that was given none.
    int itemTag(int index) const;
    void setItemTag(int index, int tag);
    // The first item with the tag, or -1.
    int indexOfItemWithTag(int tag) const;

    // Selects the first item with the tag and says whether there was one; without one nothing changes.
    bool selectItemWithTag(int tag);
    void selectItemAtIndex(int index) { setCurrentIndex(index); }
    // The selected item's tag; none when nothing is selected.
    std::optional<int> selectedTag() const;

    bool isItemHidden(int index) const;
    void setItemHidden(int index, bool hidden);

    QString itemTagsText() const;
    // Tags for the items there are, in order; a text that is no list of integers changes nothing.
    void setItemTags(const QString& tags);

private:
    QStandardItem* item(int index) const;
    void userChose(int index);

    // The selection before the latest change, to undo a user's change that must not be.
    int m_currentIndex = -1;
    int m_previousIndex = -1;
};

} // namespace platform
