#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Version strings of any shape (dotted numbers, letters such as a beta mark, plain build numbers) under
// one rule set: a string is cut into runs of digits, runs of other characters and single separators,
// and the runs are compared pairwise. A letter run loses to anything else and a number beats a
// separator, so "1.0b1" is older than "1.0" and "1.2b3" older than "1.2b4"; separators are equal
// whichever they are ("1.2" is "1-2"); number runs compare by value, however long.
//
// Threads: any; everything is pure.
class VersionComparison {
public:
    enum class CharacterType : int { Number = 0, String = 1, Separator = 2 };

    // -1 when a is older than b, 0 when they are the same version, 1 when a is newer.
    static int compare(const QString& a, const QString& b);
    static bool isNewer(const QString& a, const QString& b) { return compare(a, b) == 1; }

    // The type of a string's first character (a string for the empty one).
    static CharacterType typeOfCharacter(const QString& string);
    // Runs of digits, runs of other characters, and single separators, in order.
    static QStringList split(const QString& version);
};

} // namespace platform
