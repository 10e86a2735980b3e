/*
 * Starts the Qt application, hands the delegate its arguments and environment, and runs the event
 * loop between its launch and terminate calls.
 */
#include "update-installer/AppDelegate.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QMap<QString, QString> environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& key : own.keys())
        environment.insert(key, own.value(key));
    AppDelegate delegate(QApplication::arguments(), environment);
    // Deferred until the loop runs, because a quit requested before exec() would have no effect.
    QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
