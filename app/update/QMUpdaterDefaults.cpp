/*
 * Fills the caller's map in place; registering it is left to the caller.
 */
#include "app/update/QMUpdaterDefaults.h"

#include "update/ZQUpdatePreferenceKeys.h"

void addUpdaterDefaults(QVariantMap& defaults)
{
    defaults.insert(ZQUpdatePrefFeedURLKey, QMUpdateFeedURL);
    // In seconds: 24 * 60 * 60 = 86400.
    defaults.insert(ZQUpdatePrefUpdateCheckIntervalKey, 86400);
    defaults.insert(ZQUpdatePrefAutomaticallyChecksForUpdatesKey, true);
    defaults.insert(ZQUpdatePrefAutomaticallyDownloadsUpdatesKey, true);
    defaults.insert(ZQUpdatePrefSendsSystemProfileKey, true);
}
