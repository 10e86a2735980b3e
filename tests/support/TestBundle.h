#pragma once

#include <QString>

namespace qmotest {

// Makes <folder>/<name>, an application bundle with the given identifier whose executable, a shell
// script, creates the file <marker> beside the bundle when it runs; gives the bundle's path.
QString makeScriptBundle(const QString& folder, const QString& name, const QString& identifier,
                         const QString& marker);

} // namespace qmotest
