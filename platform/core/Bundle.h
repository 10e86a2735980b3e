#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace platform {

// A folder with the application layout (Contents/Info.plist, Contents/MacOS, Contents/Resources,
// Contents/Frameworks), or a flat folder holding Info.plist and Resources/ itself. The information
// dictionary is read once, when the bundle is opened, as a regular file without following links
// (a Contents or Info.plist that is a link is not the bundle's); one that cannot be read, or is not a
// dictionary, reads as empty and its error is kept. A Bundle is an immutable value and may be shared between
// threads.
class Bundle {
public:
    explicit Bundle(const QString& path);

    // The bundle of the running executable, found once on first use; thread-safe.
    static const Bundle& main();
    // The bundle an executable at this path belongs to: the folder above Contents/MacOS when it lies
    // there, otherwise the executable's own folder.
    static Bundle containing(const QString& executablePath);

    QString bundlePath() const { return m_path; }
    QString contentsPath() const { return m_contentsPath; }
    QString resourcePath() const;
    QString frameworksPath() const;
    std::optional<QString> executablePath() const;

    QVariantMap infoDictionary() const { return m_info; }
    std::optional<Error> infoDictionaryError() const { return m_infoError; }
    QVariant objectForInfoDictionaryKey(const QString& key) const { return m_info.value(key); }
    // The value of a key when it is present and a string.
    std::optional<QString> infoString(const QString& key) const;

    std::optional<QString> bundleIdentifier() const;
    std::optional<QString> version() const;
    std::optional<QString> shortVersionString() const;
    std::optional<QString> name() const;
    std::optional<QString> displayName() const;

    // An existing file in the resources, by name and type (the extension without its dot; empty when the
    // name carries it), optionally in a subfolder of the resources.
    std::optional<QString> pathForResource(const QString& name, const QString& type,
                                           const QString& subdirectory = {}) const;

private:
    QString m_path;
    QString m_contentsPath;
    QVariantMap m_info;
    std::optional<Error> m_infoError;
};

} // namespace platform
