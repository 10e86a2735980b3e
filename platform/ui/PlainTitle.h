#pragma once

#include <QString>

namespace platform {

// Qt reads "&" in the titles of menu items and buttons as the mark of a keyboard mnemonic and drops
// it; a title that is meant as written (a device's name, a feed's text, "Install & Relaunch") goes
// through here first, so that every "&" shows.
//
// Threads: any.
class PlainTitle {
public:
    static QString escaped(const QString& title);
};

} // namespace platform
