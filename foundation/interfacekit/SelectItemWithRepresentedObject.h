#pragma once

#include <QComboBox>
#include <QVariant>

// Selects the first item of the pop-up whose data (Qt::UserRole, the represented object) equals the
// value; items without data are skipped. When none matches, nothing is selected (index -1).
void selectItemWithRepresentedObject(QComboBox& popup, const QVariant& value);
