#pragma once

#include "tests/support/MainQueue.h"
#include "tests/support/PulseTestServer.h"
#include "tests/support/SinkListener.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace systemaudiotest {

// A sound server of the test's own, used by this process from the first call on, and a private runtime
// folder for the record of output devices.
struct OwnServer {
    OwnServer()
    {
        if (server)
            server->useForThisProcess();
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QTemporaryDir folder{QMO_BUILD_DIR "/pulse-XXXXXX"};
    std::unique_ptr<qmotest::PulseTestServer> server = qmotest::PulseTestServer::startPrivate(folder.path());
    QTemporaryDir runtime;
};

using qmotest::SinkListener;

} // namespace systemaudiotest
