#include "platform/core/Process.h"
#include "platform/core/PropertyList.h"
#include "platform/security/CodeResources.h"
#include "platform/security/CodeSignature.h"
#include "platform/security/CodeSignatureErrors.h"
#include "platform/security/CodeSigner.h"
#include "platform/security/SigningKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small bundle with a folder, an executable, a resource, an empty folder and an inner link.
QString makeBundle(const QString& folder, const QString& name = QStringLiteral("Test.app"))
{
    const QString bundle = folder + u'/' + name;
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), "<plist/>");
    writeFile(bundle + QStringLiteral("/Contents/MacOS/tool"), "#!/bin/sh\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                  QFile::ReadOther | QFile::ExeOther);
    writeFile(bundle + QStringLiteral("/Contents/Resources/data.txt"), "data");
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources/empty"));
    QFile::link(QStringLiteral("../MacOS/tool"), bundle + QStringLiteral("/Contents/Resources/tool-link"));
    return bundle;
}

QString resourcesPath(const QString& bundle)
{
    return bundle + QStringLiteral("/Contents/_CodeSignature/CodeResources");
}

QString signaturePath(const QString& bundle)
{
    return bundle + QStringLiteral("/Contents/_CodeSignature/CodeSignature");
}

// Writes a list of the caller's making and signs it validly, as someone holding a key could.
void signList(const QString& bundle, const SigningKey& key, const QVariantList& files)
{
    const QByteArray list = PropertyList::toXml(QVariantMap{{QStringLiteral("files"), files},
                                                            {QStringLiteral("mode"), qint64(0755)}})
                                .value();
    writeFile(resourcesPath(bundle), list);
    const QByteArray signature = key.sign(list).value();
    writeFile(signaturePath(bundle),
              PropertyList::toXml(QVariantMap{{QStringLiteral("publicKey"), key.publicKey()},
                                              {QStringLiteral("signature"), signature}})
                  .value());
}

QVariantList listedFiles(const QString& bundle)
{
    return PropertyList::readFile(resourcesPath(bundle))->toMap().value(QStringLiteral("files")).toList();
}

class CodeSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        bundle = makeBundle(folder.path());
        Status signedBundle = CodeSigner::signBundle(bundle, key);
        ASSERT_TRUE(signedBundle.ok()) << signedBundle.error().localizedDescription().toStdString();
    }

    QTemporaryDir folder;
    SigningKey key = SigningKey::generate().value();
    QString bundle;
};

} // namespace

TEST_F(CodeSignatureTest, SignedBundleChecksWithItsSignersKeyFromAnyFileInside)
{
    Result<QByteArray> signer = CodeSignature::checkBundle(bundle);
    ASSERT_TRUE(signer.ok()) << signer.error().localizedDescription().toStdString();
    EXPECT_EQ(*signer, key.publicKey());
    Result<QByteArray> fromInside =
        CodeSignature::checkCodeAtPath(bundle + QStringLiteral("/Contents/MacOS/tool"));
    ASSERT_TRUE(fromInside.ok());
    EXPECT_EQ(*fromInside, key.publicKey());

    // Signing again gives a bundle that still checks.
    ASSERT_TRUE(CodeSigner::signBundle(bundle, key).ok());
    EXPECT_TRUE(CodeSignature::checkBundle(bundle).ok());
}

TEST_F(CodeSignatureTest, EveryKindOfTamperingIsRefused)
{
    const SigningKey other = SigningKey::generate().value();
    struct Case {
        const char* name;
        std::function<void(const QString& bundle)> tamper;
        qint64 code;
    };
    const auto file = [](const QString& bundle, const char* path) {
        return bundle + u'/' + QLatin1String(path);
    };
    const auto listWith = [&](const QVariantMap& entry) {
        return [&, entry](const QString& bundle) { signList(bundle, key, listedFiles(bundle) << entry); };
    };
    const QVariantMap extra{{QStringLiteral("type"), QStringLiteral("folder")},
                            {QStringLiteral("mode"), qint64(0755)}};
    const auto withPath = [&](const char* path) {
        QVariantMap entry = extra;
        entry.insert(QStringLiteral("path"), QString::fromLatin1(path));
        return entry;
    };
    const std::vector<Case> cases = {
        {"file changed", [&](const QString& b) { writeFile(file(b, "Contents/Resources/data.txt"), "dat4"); },
         CodeSignatureErrors::modified},
        {"file added", [&](const QString& b) { writeFile(file(b, "Contents/Resources/new.txt"), ""); },
         CodeSignatureErrors::modified},
        {"file beside Contents", [&](const QString& b) { writeFile(file(b, "README"), ""); },
         CodeSignatureErrors::modified},
        {"folder added", [&](const QString& b) { QDir().mkpath(file(b, "Contents/Plugins")); },
         CodeSignatureErrors::modified},
        {"file removed", [&](const QString& b) { QFile::remove(file(b, "Contents/Resources/data.txt")); },
         CodeSignatureErrors::modified},
        {"empty folder removed", [&](const QString& b) { QDir().rmdir(file(b, "Contents/Resources/empty")); },
         CodeSignatureErrors::modified},
        {"mode changed",
         [&](const QString& b) {
             QFile::setPermissions(file(b, "Contents/MacOS/tool"), QFile::ReadOwner | QFile::WriteOwner);
         },
         CodeSignatureErrors::modified},
        {"file made a link to the same content",
         [&](const QString& b) {
             QFile::rename(file(b, "Contents/Resources/data.txt"), file(b, "Contents/data.txt"));
             QFile::link(QStringLiteral("../data.txt"), file(b, "Contents/Resources/data.txt"));
         },
         CodeSignatureErrors::modified},
        {"symlink out",
         [&](const QString& b) {
             QFile::link(QStringLiteral("../../../outside"), file(b, "Contents/Resources/out"));
             writeFile(folder.filePath(QStringLiteral("outside")), "");
         },
         CodeSignatureErrors::invalidSymlink},
        {"absolute symlink",
         [&](const QString& b) {
             QFile::link(QStringLiteral("/etc/hostname"), file(b, "Contents/Resources/abs"));
         },
         CodeSignatureErrors::invalidSymlink},
        {"symlink swapped",
         [&](const QString& b) {
             QFile::remove(file(b, "Contents/Resources/tool-link"));
             QFile::link(QStringLiteral("../Info.plist"), file(b, "Contents/Resources/tool-link"));
         },
         CodeSignatureErrors::modified},
        {"CodeResources edited",
         [&](const QString& b) {
             QByteArray list = readFile(resourcesPath(b));
             list.replace("<integer>493</integer>", "<integer>511</integer>");
             writeFile(resourcesPath(b), list);
         },
         CodeSignatureErrors::invalid},
        {"signature from another key",
         [&](const QString& b) {
             const QByteArray forged = other.sign(readFile(resourcesPath(b))).value();
             writeFile(signaturePath(b),
                       PropertyList::toXml(QVariantMap{{QStringLiteral("publicKey"), key.publicKey()},
                                                       {QStringLiteral("signature"), forged}})
                           .value());
         },
         CodeSignatureErrors::invalid},
        {"signature file cut short",
         [&](const QString& b) { writeFile(signaturePath(b), readFile(signaturePath(b)).left(40)); },
         CodeSignatureErrors::badFormat},
        {"missing _CodeSignature",
         [&](const QString& b) { QDir(file(b, "Contents/_CodeSignature")).removeRecursively(); },
         CodeSignatureErrors::unsigned_},
        {"missing CodeSignature", [&](const QString& b) { QFile::remove(signaturePath(b)); },
         CodeSignatureErrors::unsigned_},
        {"symlinked _CodeSignature",
         [&](const QString& b) {
             QFile::rename(file(b, "Contents/_CodeSignature"), folder.filePath(QStringLiteral("sig")));
             QFile::link(folder.filePath(QStringLiteral("sig")), file(b, "Contents/_CodeSignature"));
         },
         CodeSignatureErrors::modified},
        {"symlinked CodeResources",
         [&](const QString& b) {
             QFile::rename(resourcesPath(b), folder.filePath(QStringLiteral("list")));
             QFile::link(folder.filePath(QStringLiteral("list")), resourcesPath(b));
         },
         CodeSignatureErrors::modified},
        {"bundle folder opened to others",
         [&](const QString& b) { QFile::setPermissions(b, QFile::Permissions(0x7777)); },
         CodeSignatureErrors::modified},
        {"_CodeSignature opened to others",
         [&](const QString& b) {
             QFile::setPermissions(file(b, "Contents/_CodeSignature"), QFile::Permissions(0x7777));
         },
         CodeSignatureErrors::modified},
        {"signature file opened to others",
         [&](const QString& b) { QFile::setPermissions(signaturePath(b), QFile::Permissions(0x6666)); },
         CodeSignatureErrors::modified},
        {"list without the bundle folder's mode",
         [&](const QString& b) {
             const QByteArray list =
                 PropertyList::toXml(QVariantMap{{QStringLiteral("files"), listedFiles(b)}}).value();
             writeFile(resourcesPath(b), list);
             writeFile(signaturePath(b),
                       PropertyList::toXml(QVariantMap{{QStringLiteral("publicKey"), key.publicKey()},
                                                       {QStringLiteral("signature"), key.sign(list).value()}})
                           .value());
         },
         CodeSignatureErrors::badFormat},
        {"extra file in _CodeSignature",
         [&](const QString& b) { writeFile(file(b, "Contents/_CodeSignature/CodeRequirements"), ""); },
         CodeSignatureErrors::modified},
        {"listed path with ..", listWith(withPath("Contents/../Contents/Other")),
         CodeSignatureErrors::badFormat},
        {"absolute listed path", listWith(withPath("/Contents")), CodeSignatureErrors::badFormat},
        {"listed path with an empty part", listWith(withPath("Contents//Resources")),
         CodeSignatureErrors::badFormat},
        {"listed path in the signature folder", listWith(withPath("Contents/_CodeSignature/x")),
         CodeSignatureErrors::badFormat},
        {"path listed twice", listWith(withPath("Contents/Resources/empty")), CodeSignatureErrors::badFormat},
        {"entry with an unknown key",
         [&](const QString& b) {
             QVariantMap entry = withPath("Contents/Extra");
             entry.insert(QStringLiteral("sha256"), QByteArray(32, 'x'));
             listWith(entry)(b);
         },
         CodeSignatureErrors::badFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseFolder;
        const QString copy = makeBundle(caseFolder.path());
        ASSERT_TRUE(CodeSigner::signBundle(copy, key).ok());
        ASSERT_TRUE(CodeSignature::checkBundle(copy).ok());
        c.tamper(copy);
        Result<QByteArray> signer = CodeSignature::checkBundle(copy);
        ASSERT_FALSE(signer.ok());
        EXPECT_EQ(signer.error().domain(), SecurityErrorDomain);
        EXPECT_EQ(signer.error().code(), c.code) << signer.error().localizedDescription().toStdString();
    }

    EXPECT_EQ(CodeSignature::checkBundle(folder.filePath(QStringLiteral("none.app"))).error().code(),
              CodeSignatureErrors::notFound);
    // A link to a validly signed bundle is not one: what it names can change after the check.
    const QString link = folder.filePath(QStringLiteral("Link.app"));
    ASSERT_TRUE(QFile::link(bundle, link));
    EXPECT_FALSE(CodeSignature::checkBundle(link).ok());
    EXPECT_FALSE(CodeResources::scan(link).ok());
    EXPECT_EQ(
        CodeSignature::checkCodeAtPath(folder.filePath(QStringLiteral("none.app/Contents/x"))).error().code(),
        CodeSignatureErrors::notFound);
}

TEST_F(CodeSignatureTest, SigningRefusesBundlesThatCouldNotCheck)
{
    QFile::link(QStringLiteral("../../.."), bundle + QStringLiteral("/Contents/Resources/up"));
    EXPECT_EQ(CodeSigner::signBundle(bundle, key).error().code(), CodeSignatureErrors::invalidSymlink);
    QFile::remove(bundle + QStringLiteral("/Contents/Resources/up"));

    // A chain of links that stays inside on paper but not on disk: "here" is the Resources folder itself.
    QFile::link(QStringLiteral("."), bundle + QStringLiteral("/Contents/Resources/here"));
    QFile::link(QStringLiteral("here/../../.."), bundle + QStringLiteral("/Contents/Resources/sneaky"));
    EXPECT_EQ(CodeSigner::signBundle(bundle, key).error().code(), CodeSignatureErrors::invalidSymlink);
    QFile::remove(bundle + QStringLiteral("/Contents/Resources/sneaky"));
    ASSERT_TRUE(CodeSigner::signBundle(bundle, key).ok());
    EXPECT_TRUE(CodeSignature::checkBundle(bundle).ok());
}

TEST_F(CodeSignatureTest, NestedBundleIsSealedInsideItsHost)
{
    const QString inner =
        makeBundle(bundle + QStringLiteral("/Contents/Resources"), QStringLiteral("Inner.driver"));
    const SigningKey innerKey = SigningKey::generate().value();
    ASSERT_TRUE(CodeSigner::signBundle(inner, innerKey).ok());
    ASSERT_TRUE(CodeSigner::signBundle(bundle, key).ok());
    EXPECT_EQ(CodeSignature::checkCodeAtPath(inner + QStringLiteral("/Contents/MacOS/tool")).value(),
              innerKey.publicKey());
    EXPECT_EQ(CodeSignature::checkBundle(bundle).value(), key.publicKey());

    writeFile(inner + QStringLiteral("/Contents/Resources/data.txt"), "changed");
    EXPECT_FALSE(CodeSignature::checkBundle(inner).ok());
    EXPECT_FALSE(CodeSignature::checkBundle(bundle).ok());
}

TEST_F(CodeSignatureTest, SameSignerOnlyForValidSignaturesOfOneKey)
{
    QTemporaryDir others;
    const QString sameKey = makeBundle(others.path(), QStringLiteral("Same.app"));
    const QString otherKey = makeBundle(others.path(), QStringLiteral("Other.app"));
    const QString unsignedBundle = makeBundle(others.path(), QStringLiteral("Unsigned.app"));
    ASSERT_TRUE(CodeSigner::signBundle(sameKey, key).ok());
    ASSERT_TRUE(CodeSigner::signBundle(otherKey, SigningKey::generate().value()).ok());

    EXPECT_TRUE(CodeSignature::haveSameSigner(bundle, sameKey));
    EXPECT_FALSE(CodeSignature::haveSameSigner(bundle, otherKey));
    EXPECT_FALSE(CodeSignature::haveSameSigner(bundle, unsignedBundle));
    EXPECT_FALSE(CodeSignature::haveSameSigner(unsignedBundle, unsignedBundle));
    writeFile(sameKey + QStringLiteral("/Contents/Info.plist"), "<plist></plist>");
    EXPECT_FALSE(CodeSignature::haveSameSigner(bundle, sameKey));
}

TEST_F(CodeSignatureTest, ListAndSignatureReadWithPlistlib)
{
    // A second reader checks the list against the files on disk, and the signature file's form.
    const char* const program = R"(
import hashlib, os, plistlib, stat, sys
bundle = sys.argv[1]
listed = plistlib.load(open(os.path.join(bundle, 'Contents/_CodeSignature/CodeResources'), 'rb'))
signature = plistlib.load(open(os.path.join(bundle, 'Contents/_CodeSignature/CodeSignature'), 'rb'))
assert sorted(signature) == ['publicKey', 'signature'], signature
assert len(signature['publicKey']) == 32 and len(signature['signature']) == 64
assert sorted(listed) == ['files', 'mode']
assert listed['mode'] == stat.S_IMODE(os.lstat(bundle).st_mode)
for name, mode in [('', 0o755), ('/CodeResources', 0o644), ('/CodeSignature', 0o644)]:
    assert stat.S_IMODE(os.lstat(os.path.join(bundle, 'Contents/_CodeSignature') + name).st_mode) == mode
seen = {}
for root, folders, files in os.walk(bundle):
    for name in folders + files:
        path = os.path.join(root, name)
        rel = os.path.relpath(path, bundle)
        if rel == 'Contents/_CodeSignature' or rel.startswith('Contents/_CodeSignature/'):
            continue
        seen[rel] = path
entries = {e['path']: e for e in listed['files']}
assert sorted(entries) == sorted(seen), (sorted(entries), sorted(seen))
for rel, path in seen.items():
    e = entries[rel]
    info = os.lstat(path)
    if stat.S_ISLNK(info.st_mode):
        assert e == {'path': rel, 'type': 'symlink', 'target': os.readlink(path)}, e
    elif stat.S_ISDIR(info.st_mode):
        assert e == {'path': rel, 'type': 'folder', 'mode': stat.S_IMODE(info.st_mode)}, e
    else:
        digest = hashlib.sha256(open(path, 'rb').read()).digest()
        assert e == {'path': rel, 'type': 'file', 'mode': stat.S_IMODE(info.st_mode), 'sha256': digest}, e
)";
    Process python(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromUtf8(program), bundle});
    ASSERT_TRUE(python.launch().ok());
    EXPECT_EQ(python.waitUntilExit(), 0);
}
