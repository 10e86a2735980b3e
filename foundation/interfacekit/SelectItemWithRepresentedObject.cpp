/*
 * Walks the items in order and stops at the first equal data; an invalid value can match none, so
 * it clears the selection.
 */
#include "foundation/interfacekit/SelectItemWithRepresentedObject.h"

void selectItemWithRepresentedObject(QComboBox& popup, const QVariant& value)
{
    for (int index = 0; index < popup.count(); ++index) {
        const QVariant represented = popup.itemData(index);
        if (represented.isValid() && represented == value) {
            popup.setCurrentIndex(index);
            return;
        }
    }
    popup.setCurrentIndex(-1);
}
