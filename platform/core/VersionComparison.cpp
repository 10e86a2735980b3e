/*
 * Orders two version strings by cutting each into runs of digits, runs of other text and single
 * separators, then comparing the runs pair by pair. The first pair that differs decides; if none
 * does, the first extra part of the longer string does. The result is -1, 0 or 1, with 1 when the
 * first version is newer.
 */
#include "platform/core/VersionComparison.h"

#include <QStringView>
#include <algorithm>

namespace platform {

namespace {

using Type = VersionComparison::CharacterType;

int sign(int value)
{
    return (value > 0) - (value < 0);
}

Type typeOfCodePoint(char32_t c)
{
    if (c == U'.')
        return Type::Separator;
    if (QChar::isDigit(c))
        return Type::Number;
    if (QChar::isSpace(c) || QChar::isPunct(c))
        return Type::Separator;
    // Symbols that Unicode does not class as punctuation, such as +, land here too.
    return Type::String;
}

// The characters of a string, each a code point, so that a character outside the basic plane is one part.
QStringList characters(const QString& string)
{
    QStringList list;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const qsizetype length =
            string[i].isHighSurrogate() && i + 1 < string.size() && string[i + 1].isLowSurrogate() ? 2 : 1;
        list.append(string.mid(i, length));
        // Steps over the low surrogate already taken.
        i += length - 1;
    }
    return list;
}

// A run of digits as its digit values without leading zeros, so that runs of any length compare exactly.
QString canonicalDigits(const QString& run)
{
    QString digits;
    const QList<uint> codePoints = run.toUcs4();
    for (const uint c : codePoints) {
        const int value = QChar::digitValue(static_cast<char32_t>(c));
        if (value < 0)
            continue;
        // "007" becomes "7", and a run of zeros becomes empty, so "0" and "00" are equal.
        if (digits.isEmpty() && value == 0)
            continue;
        digits.append(QChar(u'0' + value));
    }
    return digits;
}

int compareNumbers(const QString& a, const QString& b)
{
    const QString x = canonicalDigits(a);
    const QString y = canonicalDigits(b);
    // Without leading zeros the longer run is the larger number, so 10 is above 9; at equal
    // length, text order is number order.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return sign(x.compare(y));
}

int compareMixedTypes(Type a, Type b)
{
    // The order is text, then separator, then number, from oldest to newest. So "1.0b1" is older
    // than "1.0.1", since b meets a dot. The two types must differ.
    if (a != Type::String && b == Type::String)
        return 1;
    if (a == Type::Number)
        return 1;
    return -1;
}

int comparePart(const QString& a, const QString& b)
{
    const Type ta = VersionComparison::typeOfCharacter(a);
    const Type tb = VersionComparison::typeOfCharacter(b);
    if (ta != tb)
        return compareMixedTypes(ta, tb);
    if (ta == Type::String)
        return sign(a.compare(b));
    if (ta == Type::Number)
        return compareNumbers(a, b);
    // Separators are all equal, so "1-0" and "1.0" compare the same.
    return 0;
}

} // namespace

VersionComparison::CharacterType VersionComparison::typeOfCharacter(const QString& string)
{
    if (string.isEmpty())
        return Type::String;
    // The first character speaks for a whole part, because split() never mixes types in one.
    return typeOfCodePoint(QStringView(string).toUcs4().front());
}

QStringList VersionComparison::split(const QString& version)
{
    QStringList parts;
    QString current;
    Type previousType = Type::String;
    for (const QString& character : characters(version)) {
        const Type type = typeOfCharacter(character);
        // A separator always ends its part, even before another separator, while digits and text
        // gather into runs: "1.10b2" gives "1", ".", "10", "b" and "2".
        if (!current.isEmpty() && (previousType == Type::Separator || type != previousType)) {
            parts.append(current);
            current.clear();
        }
        current.append(character);
        previousType = type;
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

int VersionComparison::compare(const QString& a, const QString& b)
{
    const QStringList partsA = split(a);
    const QStringList partsB = split(b);
    const qsizetype common = std::min(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int result = comparePart(partsA[i], partsB[i]); result != 0)
            return result;
    }
    if (partsA.size() == partsB.size())
        return 0;
    const bool aIsLonger = partsA.size() > partsB.size();
    const QString& extra = aIsLonger ? partsA[common] : partsB[common];
    // Extra text marks a pre-release, so "1.0b1" is older than "1.0"; an extra separator or number
    // marks a later version, so "1.0.1" is newer.
    const bool longerIsNewer = typeOfCharacter(extra) != Type::String;
    return aIsLonger == longerIsNewer ? 1 : -1;
}

} // namespace platform
