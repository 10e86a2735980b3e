/*
 * Takes a server and its clients through a connection's whole life in one thread: listen, connect,
 * exchange lines, refuse an overlong line, close, and remove the server. The steps share one
 * socket path and one server, so their order matters. Connecting before the server accepts works
 * because the system queues the connection until nextPendingConnection takes it.
 */
#include "platform/core/Error.h"
#include "platform/core/LocalServer.h"
#include "platform/core/LocalSocket.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

TEST(LocalSocket, ExchangesLinesWithAPeerOfTheServer)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("instance");
    auto server = std::make_unique<LocalServer>();
    ASSERT_TRUE(server->listen(path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits and leaves only the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "this user's only";
    const Status second = LocalServer().listen(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code(), EADDRINUSE) << "a live server's socket is never taken";

    auto client = LocalSocket::connectTo(path, 1000);
    ASSERT_TRUE(client) << client.error().localizedDescription().toStdString();
    auto peer = server->nextPendingConnection();
    ASSERT_TRUE(peer);
    EXPECT_FALSE(server->nextPendingConnection()) << "one peer connected";

    // A read has three outcomes: an error, success without a line, and success with one. A timeout
    // of 0 just polls.
    auto nothingYet = peer->readLine(64, 0);
    ASSERT_TRUE(nothingYet);
    EXPECT_FALSE(nothingYet.value()) << "no line has come";
    // Both lines arrive in one write, so the first read must keep the bytes after its newline for
    // the next.
    ASSERT_TRUE(client.value().writeAll("one\ntwo\n", 1000));
    const auto first = peer->readLine(64, 1000);
    ASSERT_TRUE(first && first.value());
    EXPECT_EQ(*first.value(), "one\n");
    const auto next = peer->readLine(64, 1000);
    ASSERT_TRUE(next && next.value());
    EXPECT_EQ(*next.value(), "two\n");
    ASSERT_TRUE(peer->writeAll("answer\n", 1000));
    const auto answer = client.value().readLine(64, 1000);
    ASSERT_TRUE(answer && answer.value());
    EXPECT_EQ(*answer.value(), "answer\n");

    // 100 bytes without a newline exceed the limit of 64, so the read fails and does not hand out
    // a partial line.
    ASSERT_TRUE(client.value().writeAll(QByteArray(100, 'x'), 1000));
    const auto overlong = peer->readLine(64, 1000);
    ASSERT_FALSE(overlong);
    EXPECT_EQ(overlong.error().code(), EMSGSIZE);

    auto closing = LocalSocket::connectTo(path, 1000);
    ASSERT_TRUE(closing);
    auto closingPeer = server->nextPendingConnection();
    ASSERT_TRUE(closingPeer);
    // Assigning an error replaces the socket held in the result, which destroys it and closes the
    // connection.
    closing = Error::fromErrno(ECANCELED); // the client goes
    EXPECT_FALSE(closingPeer->readLine(64, 1000)) << "a peer that closed has nothing more";

    server.reset();
    EXPECT_FALSE(QFile::exists(path)) << "the socket's file goes with its server";
    const auto nobody = LocalSocket::connectTo(path, 1000);
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.error().code(), ENOENT);
}
