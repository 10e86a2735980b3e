#pragma once

#include "tests/support/MainQueue.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace uitest {

// The visible top-level or sheet widget of that type, if one is up.
template <typename T>
T* visible()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible())
            return typed;
    return nullptr;
}

} // namespace uitest
