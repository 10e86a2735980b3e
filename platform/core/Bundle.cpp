/*
 * Turns a path into a bundle whose folders and information dictionary are settled in the
 * constructor. The later getters only join paths or look in the dictionary already read;
 * pathForResource() alone goes back to the disk. A dictionary that could not be read leaves the
 * bundle usable, with its string getters returning nothing.
 */
#include "platform/core/Bundle.h"

#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// A Contents that is a link is not the bundle's: it could name anything.
QString contentsPathOf(const QString& bundlePath)
{
    // Returning bundlePath itself is what serves a flat folder: every path built on m_contentsPath
    // then starts at the bundle's own folder.
    const QString contents = QDir(bundlePath).filePath(QStringLiteral("Contents"));
    const QFileInfo info(contents);
    return info.isDir() && !info.isSymLink() ? contents : bundlePath;
}

QString runningExecutablePath()
{
    // An absolute path, independent of the working directory and of how the program was started.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

} // namespace

// The path is made absolute here, so a later change of working directory does not move the bundle.
// m_contentsPath is computed from m_path, which therefore has to stay declared before it.
Bundle::Bundle(const QString& path)
    : m_path(QDir::cleanPath(QDir(path).absolutePath()))
    , m_contentsPath(contentsPathOf(m_path))
{
    const QString infoPath = QDir(m_contentsPath).filePath(QStringLiteral("Info.plist"));
    Result<QVariant> info = PropertyList::readRegularFile(infoPath);
    if (!info)
        m_infoError = info.error();
    else if (info->typeId() != QMetaType::QVariantMap)
        m_infoError = Error(
            CocoaErrorDomain, 3840,
            {{LocalizedDescriptionKey,
              format(QStringLiteral("The information file \u201c%@\u201d is not a dictionary."), infoPath)},
             {FilePathErrorKey, infoPath}});
    else
        m_info = info->toMap();
}

const Bundle& Bundle::main()
{
    static const Bundle bundle = containing(runningExecutablePath());
    return bundle;
}

Bundle Bundle::containing(const QString& executablePath)
{
    // For /opt/App/Contents/MacOS/app the folder climbs from MacOS to Contents to /opt/App. For
    // /opt/MacOS/app it has already moved to /opt when the Contents test fails, so the fallback
    // starts again from executablePath and gives /opt/MacOS.
    QDir folder = QFileInfo(executablePath).absoluteDir();
    const QString folderName = folder.dirName();
    if (folderName == u"MacOS" && folder.cdUp() && folder.dirName() == u"Contents" && folder.cdUp())
        return Bundle(folder.path());
    return Bundle(QFileInfo(executablePath).absolutePath());
}

QString Bundle::resourcePath() const
{
    return QDir(m_contentsPath).filePath(QStringLiteral("Resources"));
}

QString Bundle::frameworksPath() const
{
    return QDir(m_contentsPath).filePath(QStringLiteral("Frameworks"));
}

std::optional<QString> Bundle::executablePath() const
{
    const std::optional<QString> executable = infoString(QStringLiteral("CFBundleExecutable"));
    if (!executable || executable->isEmpty())
        return std::nullopt;
    // The path is only composed; whether the file exists is not checked.
    return QDir(m_contentsPath).filePath(QStringLiteral("MacOS/") + *executable);
}

std::optional<QString> Bundle::infoString(const QString& key) const
{
    // A missing key gives an invalid QVariant, which fails the type test just as a number or a
    // list does; nothing is converted to a string. An empty string counts as present.
    const QVariant value = m_info.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> Bundle::bundleIdentifier() const
{
    return infoString(QStringLiteral("CFBundleIdentifier"));
}

std::optional<QString> Bundle::version() const
{
    return infoString(QStringLiteral("CFBundleVersion"));
}

std::optional<QString> Bundle::shortVersionString() const
{
    return infoString(QStringLiteral("CFBundleShortVersionString"));
}

std::optional<QString> Bundle::name() const
{
    return infoString(QStringLiteral("CFBundleName"));
}

std::optional<QString> Bundle::displayName() const
{
    return infoString(QStringLiteral("CFBundleDisplayName"));
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type,
                                               const QString& subdirectory) const
{
    // Name "icon" with type "png" and name "icon.png" with an empty type both give "icon.png".
    const QString fileName = type.isEmpty() ? name : name + u'.' + type;
    // A name is looked up inside the resources only; one that climbs out of them finds nothing.
    if (fileName.isEmpty() || fileName.contains(u'/') ||
        subdirectory.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    QDir folder(resourcePath());
    const QString path =
        subdirectory.isEmpty() ? folder.filePath(fileName) : folder.filePath(subdirectory + u'/' + fileName);
    // A folder of that name does not count as a resource.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace platform
