/*
 * Declares the update preference keys as exported extern constants, so code inside and outside the
 * library shares one definition of each. They are QString objects built during static
 * initialisation, so the initialiser of a static object in another source file must not rely on
 * them.
 */
#pragma once

#include "update/ZQUpdateExport.h"

#include <QString>

// The user-defaults keys of the update preferences, read and written in the host's standard defaults.
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefUpdateCheckIntervalKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefAutomaticallyChecksForUpdatesKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefAutomaticallyDownloadsUpdatesKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefSendsSystemProfileKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefFeedURLKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefLastUpdateCheckDateKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefLastSystemProfileDateKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefAnonymousUUIDKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefIgnoreVersionKey;
ZQUPDATE_EXPORT extern const QString ZQUpdatePrefPostsCheckInfoKey;
