/*
 * Exercises UserDefaults on ini files in a temporary folder made anew for each test: typed reads,
 * registered fallbacks, stored values, change notifications and failed saves. Tests of storage
 * write through one instance and read through another on the same path, so that registered values
 * and observers of the first can't affect the answer. An observer that records its calls and a
 * scope that captures logged warnings turn side effects into lists the tests can inspect.
 */
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace platform;

namespace {

// Keeps the notifications in the order they arrive, so a test can check their number as well as
// their content. The context is stored as a bare pointer and compared by address.
class RecordingObserver : public KeyValueObserver {
public:
    struct Call {
        QString keyPath;
        QVariantMap change;
        void* context;
    };

    void observeValueForKeyPath(const QString& keyPath, KeyValueObservable*, const QVariantMap& change,
                                void* context) override
    {
        calls.push_back({keyPath, change, context});
    }

    std::vector<Call> calls;
};

class UserDefaultsTest : public testing::Test {
protected:
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    // The file is closed and flushed when it goes out of scope, so the contents are complete
    // before a test opens the path. A failed ASSERT leaves just this helper, and the calling test
    // runs on.
    void writeFile(const QString& filePath, const QByteArray& contents) const
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QTemporaryDir folder;
};

// The warnings of the core platform's category while it lives.
class CoreWarnings {
public:
    // A Qt message handler is a plain function without an object, so the captured lines and the
    // previous handler are static. Therefore one instance may live at a time: a nested one would
    // clear the lines and save this class's own handler as the previous one.
    CoreWarnings()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&record);
    }
    ~CoreWarnings() { qInstallMessageHandler(s_previous); }

    QStringList lines() const { return s_lines; }

private:
    // Messages are not passed on to the previous handler, so other log output stays silent while
    // an instance lives.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "qmo.platform.core") == 0)
            s_lines.append(message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

} // namespace

TEST_F(UserDefaultsTest, ReadsTypedValuesFromAStoredFile)
{
    // Keys without a group belong under [General] in Qt's ini format, and @ByteArray(...) marks a
    // value as bytes. After C++ escaping the file holds \" inside the value, which reading turns
    // back into a plain quote, giving {"a":1}.
    writeFile(path("stored.conf"), "[General]\n"
                                   "json=@ByteArray({\\\"a\\\":1})\n"
                                   "text=hello\n"
                                   "number=42\n"
                                   "fraction=0.5\n"
                                   "flag=true\n"
                                   "off=false\n"
                                   "huge=1e300\n"
                                   "tiny=-1e300\n"
                                   "nan=nan\n");
    const UserDefaults defaults(path("stored.conf"));

    EXPECT_EQ(defaults.data(QStringLiteral("json")), QByteArray(R"({"a":1})"));
    EXPECT_EQ(defaults.string(QStringLiteral("json")), std::nullopt) << "data must not read as a string";
    EXPECT_EQ(defaults.string(QStringLiteral("text")), QStringLiteral("hello"));
    EXPECT_EQ(defaults.data(QStringLiteral("text")), std::nullopt) << "a string must not read as data";
    // The ini file holds plain text, so numbers and flags are converted when they are read, by the
    // type the caller asks for.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("number")), 42);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("fraction")), 0.5);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("off")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("flag")), 1);
    // Numbers beyond the 64-bit range are clamped to its nearest end instead of wrapping. NaN has
    // no nearest end and reads as 0.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("huge")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("tiny")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("nan")), 0);
}

TEST_F(UserDefaultsTest, KeyNeitherSetNorRegisteredReadsAsNothing)
{
    const UserDefaults defaults(path("empty.conf"));
    const QString key = QStringLiteral("missing");
    // The scalar getters can't tell a missing key from a stored zero or false. The object, string
    // and data getters can, through an invalid variant or an empty optional.
    EXPECT_FALSE(defaults.object(key).isValid());
    EXPECT_FALSE(defaults.boolValue(key));
    EXPECT_EQ(defaults.integerValue(key), 0);
    EXPECT_EQ(defaults.doubleValue(key), 0.0);
    EXPECT_EQ(defaults.string(key), std::nullopt);
    EXPECT_EQ(defaults.data(key), std::nullopt);
}

TEST_F(UserDefaultsTest, RegistrationDomainFillsInButIsNeverStored)
{
    const QString key = QStringLiteral("countdownSeconds");
    UserDefaults defaults(path("registered.conf"));
    defaults.registerDefaults({{key, 3}});
    EXPECT_EQ(defaults.integerValue(key), 3);

    defaults.setValue(key, 5);
    EXPECT_EQ(defaults.integerValue(key), 5);
    defaults.removeValue(key);
    EXPECT_EQ(defaults.integerValue(key), 3) << "removal falls back to the registered value";

    // Storing another key gives the second instance something to find, so the absence of the first
    // key shows that the registered value was not written along with it.
    defaults.setValue(QStringLiteral("other"), QStringLiteral("kept"));
    const UserDefaults reopened(path("registered.conf"));
    EXPECT_FALSE(reopened.object(key).isValid());
    EXPECT_EQ(reopened.string(QStringLiteral("other")), QStringLiteral("kept"));
}

TEST_F(UserDefaultsTest, DataWrittenIsReadBackAsData)
{
    // The explicit length keeps the null byte and what follows: 12 characters of JSON, a newline,
    // the null and 6 letters make 20. Without it the array would end after 13 bytes.
    const QByteArray bytes("{\"output\":0}\n\0binary", 20);
    {
        // The writer is destroyed before the file is opened again, so the values have to outlast
        // the instance that set them.
        UserDefaults defaults(path("data.conf"));
        defaults.setValue(QStringLiteral("blob"), bytes);
        defaults.setValue(QStringLiteral("emptyBlob"), QByteArray());
    }
    const UserDefaults reopened(path("data.conf"));
    EXPECT_EQ(reopened.data(QStringLiteral("blob")), bytes);
    // An empty value still counts as present: the comparison fails if data() returns an empty
    // optional.
    EXPECT_EQ(reopened.data(QStringLiteral("emptyBlob")), QByteArray());
    EXPECT_EQ(reopened.string(QStringLiteral("blob")), std::nullopt);
}

TEST_F(UserDefaultsTest, ObserversSeeOldAndNewValuesOfTheirKeyOnly)
{
    // The dots belong to one flat key and must not be followed as a path through nested objects.
    const QString key = QStringLiteral("com.example.dotted.key");
    UserDefaults defaults(path("observed.conf"));
    defaults.registerDefaults({{key, false}});
    RecordingObserver observer;
    // Only the address matters. Observer, key and context together name the registration, so
    // removal passes the same three.
    int context = 0;
    defaults.addObserver(&observer, key, KeyValueObservingOption::New | KeyValueObservingOption::Old,
                         &context);

    defaults.setValue(QStringLiteral("unrelated"), 1);
    defaults.setValue(key, true);
    defaults.removeValue(key);
    defaults.removeObserver(&observer, key, &context);
    defaults.setValue(key, true);

    // Two of the four changes count: the first setting of the key and its removal. The unrelated
    // key and the change made after the observer was removed add nothing.
    ASSERT_EQ(observer.calls.size(), 2u);
    EXPECT_EQ(observer.calls[0].keyPath, key);
    EXPECT_EQ(observer.calls[0].context, &context);
    EXPECT_EQ(observer.calls[0].change.value(KeyValueChangeKindKey).toInt(), KeyValueChangeSetting);
    // Nothing was stored before the first change, so its old value is the registered false.
    // Removal likewise reports the registered false as the new value, since that is what a read
    // then returns.
    EXPECT_EQ(observer.calls[0].change.value(KeyValueChangeOldKey), QVariant(false));
    EXPECT_EQ(observer.calls[0].change.value(KeyValueChangeNewKey), QVariant(true));
    EXPECT_EQ(observer.calls[1].change.value(KeyValueChangeNewKey), QVariant(false));
}

TEST_F(UserDefaultsTest, ChangeWithoutOptionsCarriesOnlyItsKind)
{
    UserDefaults defaults(path("plain.conf"));
    RecordingObserver observer;
    // Old and new values are sent on request; with no options the observer learns merely that the
    // key changed.
    defaults.addObserver(&observer, QStringLiteral("key"), {}, nullptr);
    defaults.setValue(QStringLiteral("key"), 1);
    defaults.removeObserver(&observer, QStringLiteral("key"), nullptr);
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0].change.keys(), QStringList{KeyValueChangeKindKey});
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheConfigFolderAndCanBePointedElsewhere)
{
    // The folder and both names form the expected path, Maker/Recorder.conf, so they are set
    // before the standard defaults are asked for. All three settings apply to the whole process
    // and stay in place after this test.
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Maker"));
    QCoreApplication::setApplicationName(QStringLiteral("Recorder"));
    const std::shared_ptr<UserDefaults> standard = UserDefaults::standard();
    EXPECT_EQ(standard, UserDefaults::standard());
    const QString original = standard->filePath();
    EXPECT_EQ(original, folder.filePath(QStringLiteral("Maker/Recorder.conf")));
    standard->setFilePath(path("standard.conf"));
    standard->setValue(QStringLiteral("written"), QStringLiteral("yes"));
    // The standard object is shared, so it is pointed back before the test's own file is examined.
    standard->setFilePath(original);

    const UserDefaults copy(path("standard.conf"));
    EXPECT_EQ(copy.string(QStringLiteral("written")), QStringLiteral("yes"));
}

TEST_F(UserDefaultsTest, AChangeThatCannotBeSavedIsLogged)
{
    // A regular file stands where a folder is needed, so saving fails for every user. Permission
    // bits would not stop root.
    writeFile(path("plain"), "a file where the folder should be");
    UserDefaults defaults(path("plain") + QStringLiteral("/defaults.conf"));
    // Capture starts after construction, so the single warning expected below comes from setting
    // the value.
    const CoreWarnings warnings;
    defaults.setValue(QStringLiteral("volume"), 3);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines().front().contains(QStringLiteral("\"volume\"")))
        << warnings.lines().front().toStdString();
}

TEST_F(UserDefaultsTest, AFileNotInTheIniFormatIsTakenAsEmptyAndThenSaved)
{
    // The length of 13 keeps the null byte in the middle. The literal is split after \xfe because
    // the 2 that follows would otherwise be read as part of the hex escape.
    writeFile(path("garbled.conf"), QByteArray("\x08\x15\xff}\xfe"
                                               "2#L\n\x00\x01=\x7f",
                                               13));
    const CoreWarnings warnings;
    {
        UserDefaults defaults(path("garbled.conf"));
        defaults.setValue(QStringLiteral("volume"), 3);
    }
    // Other warnings about the unreadable contents are allowed; just a report of a failed save is
    // an error here.
    for (const QString& line : warnings.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("was not saved"))) << line.toStdString();
    EXPECT_EQ(UserDefaults(path("garbled.conf")).integerValue(QStringLiteral("volume")), 3);
}
