/*
 * Writes a minimal application bundle to disk, a property list and a shell script, so that a test
 * can tell from a marker file whether the bundle was run.
 */
#include "tests/support/TestBundle.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace qmotest {

QString makeScriptBundle(const QString& folder, const QString& name, const QString& identifier,
                         const QString& marker)
{
    const QString bundle = folder + u'/' + name;
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
    // The identifier goes into the XML unescaped, so it must not contain characters such as & or
    // <.
    plist.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>CFBundleIdentifier</key><string>%1</string>"
                               "<key>CFBundleExecutable</key><string>run</string></dict></plist>\n")
                    .arg(identifier)
                    .toUtf8());
    plist.close();
    QFile script(bundle + QStringLiteral("/Contents/MacOS/run"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // From <folder>/<name>/Contents/MacOS, three steps up lead to <folder>, where the marker is
    // created whatever the working directory.
    script.write(QStringLiteral("#!/bin/sh\ntouch \"$(dirname \"$0\")/../../../%1\"\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bundle;
}

} // namespace qmotest
