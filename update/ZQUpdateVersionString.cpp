#include "update/ZQUpdateVersionString.h"

#include "platform/core/SystemInfo.h"

#include <QStringView>

namespace {

ZQUpdateVersionCharacterType typeOfCodePoint(char32_t c)
{
    if (c == U'.')
        return ZQUpdateVersionCharacterSeparator;
    if (QChar::isDigit(c))
        return ZQUpdateVersionCharacterNumber;
    if (QChar::isSpace(c) || QChar::isPunct(c))
        return ZQUpdateVersionCharacterSeparator;
    return ZQUpdateVersionCharacterString;
}

// The characters of a string, each a code point, so that a character outside the basic plane is one part.
QStringList characters(const QString& string)
{
    QStringList list;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const qsizetype length =
            string[i].isHighSurrogate() && i + 1 < string.size() && string[i + 1].isLowSurrogate() ? 2 : 1;
        list.append(string.mid(i, length));
        i += length - 1;
    }
    return list;
}

} // namespace

unsigned int ZQUpdateOSVersion()
{
    const std::optional<platform::SystemInfo::Version> version =
        platform::SystemInfo::operatingSystemVersion();
    if (!version)
        return 0;
    return static_cast<unsigned int>(((version->major & 255) << 16) | ((version->minor & 255) << 8) |
                                     (version->patch & 255));
}

ZQUpdateVersionCharacterType ZQUpdateTypeOfVersionCharacter(const QString& string)
{
    if (string.isEmpty())
        return ZQUpdateVersionCharacterString;
    return typeOfCodePoint(QStringView(string).toUcs4().front());
}

QStringList ZQUpdateSplitVersionString(const QString& version)
{
    QStringList parts;
    QString current;
    ZQUpdateVersionCharacterType previousType = ZQUpdateVersionCharacterString;
    for (const QString& character : characters(version)) {
        const ZQUpdateVersionCharacterType type = ZQUpdateTypeOfVersionCharacter(character);
        if (!current.isEmpty() &&
            (previousType == ZQUpdateVersionCharacterSeparator || type != previousType)) {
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
