#pragma once

#include "update/ZQUpdateExport.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// A version read either as major.minor.patch with an optional pre-release suffix, or as free text.
// An immutable value. stringValue() reads back as the same version, so equality (of the string
// values), compare() == 0 and equal hashes all agree.
class ZQUPDATE_EXPORT ZQVersionNumber {
public:
    enum Format : unsigned int { MajorMinorPatch = 0, FreeForm = 1 };
    enum Suffix : unsigned int {
        OtherSuffix = 0,
        DevelopmentSuffix = 1,
        AlphaSuffix = 2,
        BetaSuffix = 3,
        ReleaseCandidateSuffix = 4,
        NoSuffix = 5,
    };

    static ZQVersionNumber versionNumberWithString(const QString& string);
    static std::optional<ZQVersionNumber> parseAsMajorMinorPatch(const QString& string);

    unsigned int format() const { return m_format; }
    QString stringValue() const { return m_stringValue; }
    quint64 majorVersion() const { return m_major; }
    quint64 minorVersion() const { return m_minor; }
    quint64 patchVersion() const { return m_patch; }
    unsigned int suffix() const { return m_suffix; }
    std::optional<QString> suffixString() const { return m_suffixString; }
    quint64 suffixVersion() const { return m_suffixVersion; }

    int compare(const ZQVersionNumber& other) const;
    bool operator==(const ZQVersionNumber& other) const { return m_stringValue == other.m_stringValue; }
    size_t hash() const;

private:
    ZQVersionNumber() = default;

    unsigned int m_format = FreeForm;
    QString m_stringValue;
    quint64 m_major = 0;
    quint64 m_minor = 0;
    quint64 m_patch = 0;
    unsigned int m_suffix = NoSuffix;
    std::optional<QString> m_suffixString;
    quint64 m_suffixVersion = 0;
};
