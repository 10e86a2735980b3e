#pragma once

#include <QString>
#include <QVariantMap>

// The update server's feed of this application.
inline const QString QMUpdateFeedURL =
    QStringLiteral("https://updates.tobrenix.com/updates/quillmote-orvanta");

// Sets the update framework's defaults in the dictionary the application is about to register,
// replacing entries of the same keys: the feed address, a daily check, automatic checks, automatic
// downloads and the system profile on.
void addUpdaterDefaults(QVariantMap& defaults);
