#pragma once

#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "tests/support/HttpsTestServer.h"
#include "update/ZQUpdateClock.h"
#include "update/ZQUpdateHost.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <mutex>

// A wall clock that the test sets and moves.
class TestClock : public ZQUpdateClock {
public:
    QDateTime now() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(const QDateTime& now)
    {
        const std::lock_guard lock(m_mutex);
        m_now = now;
    }
    void advance(qint64 seconds) { set(now().addSecs(seconds)); }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
};

// The local HTTPS server trusted by the shared client (the explicit test setting), fresh user defaults
// and the host's build 100.
class UpdateServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        platform::HttpClient::shared().setConfiguration({{server.certificate()}, true});
        platform::UserDefaults::standard()->setFilePath(folder.filePath(QStringLiteral("defaults.conf")));
        ZQUpdateHost::host().setVersion(QStringLiteral("100"));
    }

    std::shared_ptr<platform::UserDefaults> defaults() const { return platform::UserDefaults::standard(); }

    QTemporaryDir folder;
    qmotest::HttpsTestServer server;
};
