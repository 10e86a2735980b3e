#pragma once

#include <QList>
#include <QObject>
#include <memory>

class QSocketNotifier;

// Turns the termination signals (SIGTERM, SIGINT) into a Qt signal on the main thread, so that they
// take the application's own quit road. The handler only writes the signal number to a pipe; one
// watcher per process.
//
// Threads: made on the main thread; signalReceived() is emitted there.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void signalReceived(int signalNumber);

private:
    void readSignals();

    QList<int> m_signals;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
