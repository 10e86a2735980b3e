/*
 * Gathers the names of the sound server's clients and the command names under /proc, then reports
 * a known application's identifier when one of its names is in either list. If the server cannot
 * be asked, the process list alone decides.
 */
#include "recording/systemaudio/RoutingApplicationDetector.h"

#include "platform/audio/AudioHardware.h"
#include "recording/systemaudio/SystemAudioLogging.h"

#include <QDir>
#include <QFile>

const QList<RoutingApplicationDetector::KnownApplication>& RoutingApplicationDetector::knownApplications()
{
    static const QList<KnownApplication> known{
        {QStringLiteral("com.cycling74.Soundflowerbed"),
         {QStringLiteral("Soundflowerbed"), QStringLiteral("soundflowerbed")}},
    };
    return known;
}

QStringList RoutingApplicationDetector::runningApplications()
{
    QStringList clients;
    if (const platform::Result<QStringList> names = platform::AudioHardware::shared().clientNames(); names)
        clients = *names;
    else
        qCWarning(lcSystemAudio, "The sound server's clients could not be listed: %s",
                  qPrintable(names.error().localizedDescription()));
    return matching(clients, processNames());
}

QStringList RoutingApplicationDetector::matching(const QStringList& clientNames,
                                                 const QStringList& processNames)
{
    QStringList running;
    for (const KnownApplication& application : knownApplications()) {
        const auto seen = [&](const QString& name) {
            // Whole names are compared without regard to case: "SOUNDFLOWERBED" matches,
            // "soundflowerbed-helper" does not.
            return clientNames.contains(name, Qt::CaseInsensitive) ||
                   processNames.contains(name, Qt::CaseInsensitive);
        };
        // One hit is enough, so an application found under several names or in both lists is still
        // added once.
        if (std::any_of(application.names.begin(), application.names.end(), seen))
            running << application.bundleIdentifier;
    }
    return running;
}

QStringList RoutingApplicationDetector::processNames()
{
    QStringList names;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isProcess = false;
        // Only the conversion's success matters: the directory "4211" belongs to a process, while
        // "sys" fails to convert and is skipped.
        entry.toLongLong(&isProcess);
        if (!isProcess)
            continue;
        // The kernel ends the name with a newline, which must be trimmed for a whole-name match,
        // and cuts it to 15 characters, which the 14 of "soundflowerbed" fit into.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        // A process that ended in between has no file any more; that is not worth a line.
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}
