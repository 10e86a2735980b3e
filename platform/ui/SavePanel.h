#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// What a save panel asks for: a file of exactly one type, named by its extension. A name the user
// types without that extension gets it.
class SavePanel {
public:
    QString allowedFileExtension() const { return m_extension; }
    void setAllowedFileExtension(const QString& extension) { m_extension = extension; }
    // Where the panel opens; when empty, the user's videos folder, or the home folder without one.
    QString directory() const { return m_directory; }
    void setDirectory(const QString& path) { m_directory = path; }
    QString nameFieldStringValue() const { return m_name; }
    void setNameFieldStringValue(const QString& name) { m_name = name; }

    // The path with the allowed extension added when it does not end with it (in any case).
    QString pathWithAllowedExtension(const QString& path) const;

private:
    QString m_extension;
    QString m_directory;
    QString m_name;
};

} // namespace platform
