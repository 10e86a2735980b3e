// qmo-sign keygen <key.pem> | sign <key.pem> <bundle> | verify <bundle>
// Exit status 0 on success, 1 when the operation failed, 2 for a wrong use.

#include "platform/security/CodeSignature.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/SigningKey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

using namespace platform;

namespace {

int fail(const Error& error)
{
    std::fprintf(stderr, "qmo-sign: %s (%lld)\n", qPrintable(error.localizedDescription()), error.code());
    return 1;
}

int usage()
{
    std::fputs("usage: qmo-sign keygen <key.pem>\n"
               "       qmo-sign sign <key.pem> <bundle>\n"
               "       qmo-sign verify <bundle>\n",
               stderr);
    return 2;
}

// Never replaces a key, since one written over cannot be had back: a valid key already there is kept
// (so the build can ask again), anything else there is an error.
int keygen(const QString& path)
{
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    Result<SigningKey> key = exists ? SigningKey::load(path) : SigningKey::generate();
    if (!key)
        return fail(key.error());
    if (!exists) {
        if (Status saved = key->save(path); !saved)
            return fail(saved.error());
    }
    std::printf("%s\n", key->publicKey().toHex().constData());
    return 0;
}

int sign(const QString& keyPath, const QString& bundle)
{
    Result<SigningKey> key = SigningKey::load(keyPath);
    if (!key)
        return fail(key.error());
    if (Status signedBundle = CodeSigner::signBundle(bundle, *key); !signedBundle)
        return fail(signedBundle.error());
    return 0;
}

int verify(const QString& bundle)
{
    Result<QByteArray> signer = CodeSignature::checkBundle(bundle);
    if (!signer)
        return fail(signer.error());
    std::printf("%s\n", signer->toHex().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == u"keygen" && arguments.size() == 2)
        return keygen(arguments[1]);
    if (command == u"sign" && arguments.size() == 3)
        return sign(arguments[1], arguments[2]);
    if (command == u"verify" && arguments.size() == 2)
        return verify(arguments[1]);
    return usage();
}
