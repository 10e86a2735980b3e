/*
 * Passes version questions on to the platform library and converts its answers to the framework's
 * own types.
 */
#include "update/ZQUpdateVersionString.h"

#include "platform/core/SystemInfo.h"
#include "platform/core/VersionComparison.h"

using CharacterType = platform::VersionComparison::CharacterType;
// The cast in ZQUpdateTypeOfVersionCharacter() relies on both enums sharing these numbers.
static_assert(ZQUpdateVersionCharacterNumber == int(CharacterType::Number));
static_assert(ZQUpdateVersionCharacterString == int(CharacterType::String));
static_assert(ZQUpdateVersionCharacterSeparator == int(CharacterType::Separator));

unsigned int ZQUpdateOSVersion()
{
    const std::optional<platform::SystemInfo::Version> version =
        platform::SystemInfo::operatingSystemVersion();
    if (!version)
        return 0;
    // Version 13.4.1 gives 0x0D0401. The masks keep a large part out of its neighbour's bits: a
    // minor of 300 becomes 44.
    return static_cast<unsigned int>(((version->major & 255) << 16) | ((version->minor & 255) << 8) |
                                     (version->patch & 255));
}

ZQUpdateVersionCharacterType ZQUpdateTypeOfVersionCharacter(const QString& string)
{
    return static_cast<ZQUpdateVersionCharacterType>(platform::VersionComparison::typeOfCharacter(string));
}

QStringList ZQUpdateSplitVersionString(const QString& version)
{
    return platform::VersionComparison::split(version);
}
