#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Tells whether another audio-routing application runs, by the application identifiers the setup
// knows: each has a small row of the names it goes by on this system, looked for among the sound
// server's clients (their names and program files) and the running processes (their command names).
//
// Threads: any thread but the sound server's own; reads /proc and the server synchronously.
class RoutingApplicationDetector {
public:
    struct KnownApplication {
        QString bundleIdentifier;
        QStringList names;
    };

    static const QList<KnownApplication>& knownApplications();

    // The identifiers of the known applications that run now.
    static QStringList runningApplications();
    // The same, over given names of clients and processes (the testable part).
    static QStringList matching(const QStringList& clientNames, const QStringList& processNames);

private:
    static QStringList processNames();
};
