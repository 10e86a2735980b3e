#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace uitest {

// Runs the main loop until the condition holds; false only when it never does.
template <typename Condition>
bool waitUntil(Condition condition)
{
    QDeadlineTimer deadline(std::chrono::minutes(1));
    while (!condition() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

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
