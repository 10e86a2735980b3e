#pragma once

#include "update/ZQUpdateExport.h"

#include <QString>
#include <optional>

// Paths with their symbolic links resolved, component by component. Linux has no alias files, so only
// symbolic links are followed. A walk through more links than MaximumSteps (a cycle) gives none.
//
// Threads: any thread.
class ZQUPDATE_EXPORT SymlinksAndAliases {
public:
    static constexpr int MaximumSteps = 40;

    // Every component of an absolute path resolved; none for a relative path or when a step fails.
    static std::optional<QString> stringByResolvingSymlinksAndAliases(const QString& path);
    // Follows one path through links until it names something else; none when a link cannot be read
    // or the walk does not end.
    static std::optional<QString> stringByIterativelyResolvingSymlinkOrAlias(const QString& path);
    // One step: the link's target, or the path itself when it is no link.
    static std::optional<QString> stringByResolvingSymlink(const QString& path);
    // The link's target (a relative one taken from the link's folder), or none when it is no link.
    static std::optional<QString> stringByConditionallyResolvingSymlink(const QString& path);
};
