#pragma once

#include "update/ZQUpdateExport.h"

#include <QString>
#include <QStringList>

// The kinds of characters a version string is cut into, as platform::VersionComparison numbers them.
enum ZQUpdateVersionCharacterType : int {
    ZQUpdateVersionCharacterNumber = 0,
    ZQUpdateVersionCharacterString = 1,
    ZQUpdateVersionCharacterSeparator = 2,
};

// The running operating system's version packed as (major << 16) | (minor << 8) | patch, each part cut to
// 8 bits; 0 when the system does not tell its version.
ZQUPDATE_EXPORT unsigned int ZQUpdateOSVersion();

// platform::VersionComparison's rules under the framework's names.
// The type of the first character of a string (a string for the empty one).
ZQUPDATE_EXPORT ZQUpdateVersionCharacterType ZQUpdateTypeOfVersionCharacter(const QString& string);

// Runs of digits, runs of other characters, and single separators, in order.
ZQUPDATE_EXPORT QStringList ZQUpdateSplitVersionString(const QString& version);
