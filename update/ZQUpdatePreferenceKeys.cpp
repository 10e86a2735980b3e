/*
 * Gives the preference keys their single definitions. Including the header matters: its extern
 * declarations give these namespace-scope constants external linkage, which const would otherwise
 * deny them. The texts are the names under which values are stored, so changing one makes settings
 * saved under the old name unreachable.
 */
#include "update/ZQUpdatePreferenceKeys.h"

const QString ZQUpdatePrefUpdateCheckIntervalKey = QStringLiteral("ZQUpdateUpdateCheckInterval");
const QString ZQUpdatePrefAutomaticallyChecksForUpdatesKey =
    QStringLiteral("ZQUpdateAutomaticallyChecksForUpdates");
const QString ZQUpdatePrefAutomaticallyDownloadsUpdatesKey =
    QStringLiteral("ZQUpdateAutomaticallyDownloadsUpdates");
const QString ZQUpdatePrefSendsSystemProfileKey = QStringLiteral("ZQUpdateSendsSystemProfile");
const QString ZQUpdatePrefFeedURLKey = QStringLiteral("ZQUpdateFeedURL");
const QString ZQUpdatePrefLastUpdateCheckDateKey = QStringLiteral("ZQUpdateLastUpdateCheckDate");
const QString ZQUpdatePrefLastSystemProfileDateKey = QStringLiteral("ZQUpdateLastSystemProfileDate");
const QString ZQUpdatePrefAnonymousUUIDKey = QStringLiteral("ZQUpdateAnonymousUUID");
const QString ZQUpdatePrefIgnoreVersionKey = QStringLiteral("ZQUpdateIgnoreVersion");
const QString ZQUpdatePrefPostsCheckInfoKey = QStringLiteral("ZQUpdatePostsCheckInfo");
