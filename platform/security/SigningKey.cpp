/*
 * Holds an Ed25519 key in OpenSSL's EVP_PKEY and generates, loads, stores and signs with it. A key
 * comes from generate() or load(), and save() writes a form that load() reads back. sign() needs
 * the private key, while the static verify() works from the raw bytes that publicKey() gives.
 * OpenSSL reports failures through an error queue kept per thread, so the failure paths here empty
 * it before they return.
 */
#include "platform/security/SigningKey.h"

#include "platform/core/Format.h"
#include "platform/security/CodeSignatureErrors.h"
#include "platform/security/OpenSslHandles.h"
#include "platform/security/SecurityLogging.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t PublicKeySize = 32;
constexpr size_t SignatureSize = 64;

// The crypto library's reason for the last failure; its error queue is left empty.
QString openSslReason()
{
    // Takes the oldest entry and drops the rest; a leftover would otherwise be given as the reason
    // of a later, unrelated failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown reason");
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

Error cryptoError(const char* what, const QString& path = {})
{
    const QString reason = openSslReason();
    qCWarning(lcSecurity, "%s failed: %s", what, qPrintable(reason));
    return CodeSignatureErrors::make(CodeSignatureErrors::internal,
                                     QStringLiteral("%1 failed: %2").arg(QLatin1String(what), reason), path);
}

// Never asks for a passphrase: an encrypted key is refused rather than prompting on a terminal.
int noPassphrase(char*, int, int, void*)
{
    return 0;
}

// Owns one descriptor; -1 means there is none, as after a failed open. close() stores -1 first, so
// the destructor does not close the same number again after another file may have got it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close is seen.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take part of the bytes: if 100 of 119 go first, the next call starts at offset
        // 100 with 19 left.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Writes bytes readable by the owner alone: a new sibling file (mode 0600 from its creation), synced,
// then renamed over the path, so no one ever sees a partial key or a moment of wider access.
Status writePrivately(const QString& path, const QByteArray& bytes)
{
    // mkostemp fills in the X's in place, so temporary then holds the real name. Lying in the same
    // folder, the file can be renamed over the path in one atomic step.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return Error::fromErrno(errno, format(QStringLiteral("Could not create a file beside %@."), path));
    // fsync comes before the rename, so the path does not come to name a file whose contents a
    // crash could lose.
    const bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    const int savedErrno = errno;
    if (!written || fd.close() != 0 ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // Picks the errno of the step that failed: savedErrno for mode, write or sync, the current
        // one for close or rename. It is read before unlink, which may change it.
        const int errorNumber = written ? errno : savedErrno;
        ::unlink(temporary.constData());
        return Error::fromErrno(errorNumber, format(QStringLiteral("Could not write %@."), path));
    }
    return {};
}

} // namespace

SigningKey::SigningKey(Owned<EVP_PKEY> key)
    : m_key(std::move(key))
{}

// Defined here because destroying the handle needs OwnedTraits<EVP_PKEY>, which the class's header
// does not include.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

Result<SigningKey> SigningKey::generate()
{
    Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return cryptoError("Ed25519 key generation");
    return SigningKey(std::move(key));
}

Result<SigningKey> SigningKey::load(const QString& pemPath)
{
    QFile file(pemPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSecurity, "Signing key %s could not be read: %s", qPrintable(pemPath),
                  qPrintable(file.errorString()));
        return CodeSignatureErrors::make(
            CodeSignatureErrors::internal,
            format(QStringLiteral("The key %@ could not be read: %@."), pemPath, file.errorString()),
            pemPath);
    }
    const QByteArray pem = file.readAll();
    // The BIO reads pem's memory without copying it, so pem must outlive bio; declared earlier, it
    // is destroyed later.
    Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return cryptoError("Reading a key", pemPath);
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    if (!key)
        return cryptoError("Reading a PEM private key", pemPath);
    // PEM reading accepts other algorithms too: an unencrypted RSA key gets this far and is
    // refused here as badFormat.
    if (!EVP_PKEY_is_a(key.get(), "ED25519")) {
        qCWarning(lcSecurity, "Signing key %s is not an Ed25519 key", qPrintable(pemPath));
        return CodeSignatureErrors::make(CodeSignatureErrors::badFormat,
                                         format(QStringLiteral("The key %@ is not an Ed25519 key."), pemPath),
                                         pemPath);
    }
    return SigningKey(std::move(key));
}

Status SigningKey::save(const QString& pemPath) const
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // The null cipher stores the key unencrypted, so the mode that writePrivately() sets is what
    // limits who can read it.
    if (!bio || !PEM_write_bio_PKCS8PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return cryptoError("Writing a PEM private key", pemPath);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    const QByteArray pem(data, qsizetype(size));
    if (Status status = writePrivately(pemPath, pem); !status) {
        qCWarning(lcSecurity, "Signing key not saved: %s", qPrintable(status.error().localizedDescription()));
        return status;
    }
    return {};
}

// Gives an empty array on failure, which verify() and CodeSignatureFiles::readSignature() refuse
// for its length.
QByteArray SigningKey::publicKey() const
{
    QByteArray raw(PublicKeySize, Qt::Uninitialized);
    size_t size = PublicKeySize;
    if (!EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size)) {
        qCWarning(lcSecurity, "The public key could not be read: %s", qPrintable(openSslReason()));
        return {};
    }
    return raw.left(qsizetype(size));
}

Result<QByteArray> SigningKey::sign(const QByteArray& message) const
{
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    size_t size = SignatureSize;
    // The digest stays null because Ed25519 does its own hashing; it also needs the whole message
    // in one call.
    if (!context || !EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) ||
        !EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                        reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())))
        return cryptoError("Ed25519 signing");
    return signature.left(qsizetype(size));
}

bool SigningKey::verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // The calls below are told the fixed sizes 32 and 64, so a shorter array would be read past
    // its end.
    if (size_t(publicKey.size()) != PublicKeySize || size_t(signature.size()) != SignatureSize)
        return false;
    Owned<EVP_PKEY> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        PublicKeySize));
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    // Compares with 1 because OpenSSL can report errors as negative numbers, which would count as
    // true. A library failure and a wrong signature both give false.
    const bool verified =
        key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                         SignatureSize, reinterpret_cast<const unsigned char*>(message.constData()),
                         size_t(message.size())) == 1;
    // A refused signature can leave entries in the queue, which openSslReason() would later report
    // for another call.
    ERR_clear_error();
    return verified;
}

} // namespace platform
