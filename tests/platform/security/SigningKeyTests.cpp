#include "platform/core/Process.h"
#include "platform/security/SigningKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

TEST(SigningKey, SavedKeyLoadsBackPrivatelyAndSignsTheSame)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("key.pem"));
    Result<SigningKey> key = SigningKey::generate();
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->save(path).ok());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    Result<SigningKey> loaded = SigningKey::load(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().localizedDescription().toStdString();
    EXPECT_EQ(loaded->publicKey(), key->publicKey());
    EXPECT_EQ(key->publicKey().size(), 32);

    const QByteArray message("the list");
    Result<QByteArray> signature = loaded->sign(message);
    ASSERT_TRUE(signature.ok());
    EXPECT_TRUE(SigningKey::verify(key->publicKey(), message, *signature));
    EXPECT_FALSE(SigningKey::verify(key->publicKey(), message + ' ', *signature));
    EXPECT_FALSE(SigningKey::verify(SigningKey::generate()->publicKey(), message, *signature));
}

TEST(SigningKey, RefusesWhatIsNotAPlainEd25519Key)
{
    QTemporaryDir folder;
    const QString garbage = folder.filePath(QStringLiteral("garbage.pem"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    file.close();
    EXPECT_FALSE(SigningKey::load(garbage).ok());
    EXPECT_FALSE(SigningKey::load(folder.filePath(QStringLiteral("missing.pem"))).ok());

    // Another algorithm, and an encrypted key, which must be refused rather than asked a passphrase for.
    const QList<QStringList> others = {
        {QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
         QStringLiteral("ec_paramgen_curve:P-256")},
        {QStringLiteral("-algorithm"), QStringLiteral("ED25519"), QStringLiteral("-aes256"),
         QStringLiteral("-pass"), QStringLiteral("pass:secret")},
    };
    for (const QStringList& options : others) {
        const QString path = folder.filePath(QStringLiteral("other.pem"));
        QFile::remove(path);
        Process openssl(QStringLiteral("/usr/bin/openssl"), QStringList{QStringLiteral("genpkey")} + options +
                                                                QStringList{QStringLiteral("-out"), path});
        ASSERT_TRUE(openssl.launch().ok());
        ASSERT_EQ(openssl.waitUntilExit(), 0);
        EXPECT_FALSE(SigningKey::load(path).ok()) << options.join(u' ').toStdString();
    }
}
