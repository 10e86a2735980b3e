#pragma once

#include "tests/support/PulseTestServer.h"

#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>

namespace qmotest {

// Listens to what a sink plays, through its monitor, and says whether a tone was heard.
class SinkListener {
public:
    SinkListener(const PulseTestServer& server, const QString& sink)
    {
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("--server=") + server.serverAddress(),
                          QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                          QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                          QStringLiteral("--channels=1"), QStringLiteral("--rate=48000"),
                          QStringLiteral("--latency-msec=20")});
    }
    ~SinkListener()
    {
        m_recorder.kill();
        m_recorder.waitForFinished();
    }

    // The loudest sample since the last call, from 0 to 1.
    double peakSinceLastCall()
    {
        const QByteArray data = m_recorder.readAllStandardOutput();
        m_bytesRead += data.size();
        int peak = 0;
        for (qsizetype offset = 0; offset + 1 < data.size(); offset += 2)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(data.constData() + offset))));
        return peak / 32768.0;
    }
    bool heardTone() { return peakSinceLastCall() > 0.1; }
    // How much sound has been read so far, counting what the last peakSinceLastCall() read.
    double secondsRead() const { return double(m_bytesRead) / (48000 * 2); }

private:
    QProcess m_recorder;
    qint64 m_bytesRead = 0;
};

} // namespace qmotest
