/*
 * Logs through Logger into a real file in a temporary directory and compares the text read back
 * with the expected lines. The fixture opens the file output and hands it to a logger; streams
 * then add a label and a level to each message. Most tests read the file while the logger is still
 * alive, so a line has to be readable without waiting for the logger to be destroyed. The last
 * tests open the file output directly to check its error codes and permissions.
 */
#include "foundation/Logger.h"
#include "foundation/SystemAudioLogStream.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class LoggerTest : public testing::Test {
protected:
    QString logPath() const { return directory.filePath(QStringLiteral("app.log")); }

    // The time format passed here and timePattern describe the same text, so they have to change
    // together. Without an argument the logger gets no system log output.
    std::shared_ptr<Logger> fileLogger(std::optional<LogOSLogOutput> osLog = std::nullopt) const
    {
        platform::Result<LogFileOutput> output = LogFileOutput::open(logPath());
        EXPECT_TRUE(output.ok());
        return Logger::create(QStringLiteral("Recorder"), std::move(output).value(), osLog,
                              QStringLiteral("HH:mm:ss"));
    }

    QString contents() const
    {
        QFile file(logPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    // The framework builds a new fixture for each test, so every test starts with an empty
    // directory, which is removed again with the fixture.
    QTemporaryDir directory;
};

const QString timePattern = QStringLiteral(R"(\d\d:\d\d:\d\d: )");

} // namespace

TEST_F(LoggerTest, StreamLineCarriesDateLabelLevelAndMessage)
{
    const std::shared_ptr<Logger> logger = fileLogger();
    const Logger::Stream audio(logger, QStringLiteral("Audio"));
    audio.log(Logger::Level::Error, QStringLiteral("device lost ✓"));
    audio.log(Logger::Level::Notice, QStringLiteral("a"));
    audio.log(Logger::Level::Info, QStringLiteral("b"));
    audio.log(Logger::Level::Verbose, QStringLiteral("c"));

    // One pattern spans all four lines, so their order counts as well as their form. Brackets and
    // dots are escaped because they are literal parts of the line.
    const QRegularExpression form(QStringLiteral("^") + timePattern +
                                  QStringLiteral(R"(\[Audio\.Error\] device lost ✓\n)") + timePattern +
                                  QStringLiteral(R"(\[Audio\.Notice\] a\n)") + timePattern +
                                  QStringLiteral(R"(\[Audio\.Info\] b\n)") + timePattern +
                                  QStringLiteral(R"(\[Audio\.Verbose\] c\n$)"));
    EXPECT_TRUE(form.match(contents()).hasMatch()) << contents().toStdString();
}

TEST_F(LoggerTest, WriteComposesTheLineFromItsFlags)
{
    const std::shared_ptr<Logger> logger = fileLogger();
    // The last two flags turn on the logger's name and the time. The name goes directly before the
    // bracketed label, and with no label it runs straight into the message: "Recorder" and "dated"
    // give "Recorderdated".
    logger->write(QStringLiteral("plain"), std::nullopt, false, false);
    logger->write(QStringLiteral("labelled"), QStringLiteral("Main"), false, false);
    logger->write(QStringLiteral("named"), QStringLiteral("Main"), true, false);
    logger->write(QStringLiteral("dated"), std::nullopt, true, true);

    // Each of the four lines ends in a line feed, so splitting gives five pieces, the last one
    // empty.
    const QStringList lines = contents().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("plain"));
    EXPECT_EQ(lines[1], QStringLiteral("[Main] labelled"));
    EXPECT_EQ(lines[2], QStringLiteral("Recorder[Main] named"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + timePattern + QStringLiteral("Recorderdated$"))
                    .match(lines[3])
                    .hasMatch())
        << lines[3].toStdString();
    EXPECT_EQ(lines[4], QString());
}

TEST_F(LoggerTest, StreamOfAReleasedLoggerLogsNothing)
{
    std::shared_ptr<Logger> logger = fileLogger(LogOSLogOutput());
    ASSERT_TRUE(logger->mainStream());
    EXPECT_EQ(logger->mainStream()->label(), QStringLiteral("Recorder"));
    // A copy, so that the stream outlives the logger. If it kept the logger alive, the message
    // sent after the reset would still reach the file.
    const Logger::Stream stream = *logger->mainStream();
    stream.log(Logger::Level::Info, QStringLiteral("while alive"));
    logger.reset();
    stream.log(Logger::Level::Error, QStringLiteral("after release"));

    EXPECT_TRUE(contents().contains(QStringLiteral("[Recorder.Info] while alive\n")));
    EXPECT_FALSE(contents().contains(QStringLiteral("after release")));
}

TEST_F(LoggerTest, SystemLogOnlyLoggerWritesNoFile)
{
    const std::shared_ptr<Logger> logger =
        Logger::create(QStringLiteral("Recorder"), std::nullopt, LogOSLogOutput());
    logger->mainStream()->log(Logger::Level::Info, QStringLiteral("to the system log only"));
    // Looks at the whole directory rather than one path, so a file under any name would be
    // noticed.
    EXPECT_TRUE(QDir(directory.path()).isEmpty());
}

TEST_F(LoggerTest, SystemAudioStreamIsUnsetSoNothingIsWritten)
{
    EXPECT_FALSE(systemAudioLogStream.has_value());
}

TEST_F(LoggerTest, LinesOfManyThreadsNeverInterleave)
{
    const std::shared_ptr<Logger> logger = fileLogger();
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 300;
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        // Each thread holds its own shared pointer to the logger and makes its own stream, so the
        // threads meet only inside the logger.
        threads.emplace_back([logger, thread] {
            const Logger::Stream stream(logger, QStringLiteral("T%1").arg(thread));
            for (int line = 0; line < linesPerThread; ++line)
                stream.log(Logger::Level::Verbose, QStringLiteral("line %1 ").arg(line) + QString(200, 'x'));
        });
    }
    // Destroying a jthread joins it, so all writers have finished before the file is read.
    threads.clear();

    QStringList lines = contents().split(QLatin1Char('\n'));
    // Takes off the empty piece after the final line feed, leaving 8 * 300 = 2400 lines to count.
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    // The single \d after T fits thread numbers 0 to 9; more than ten threads would need a wider
    // pattern. The exact run of 200 x's exposes a line that was cut or mixed with another.
    const QRegularExpression form(QStringLiteral("^") + timePattern +
                                  QStringLiteral(R"(\[T\d\.Verbose\] line \d+ x{200}$)"));
    for (const QString& line : lines)
        ASSERT_TRUE(form.match(line).hasMatch()) << line.toStdString();
}

TEST_F(LoggerTest, FileThatCannotBeOpenedIsAnError)
{
    const QString target = directory.filePath(QStringLiteral("target"));
    const QString link = directory.filePath(QStringLiteral("link.log"));
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(target, link));
    // A missing parent folder, a symbolic link and a directory. The link's target exists, so
    // following it would succeed; ELOOP is what open reports for a link it was told not to follow.
    const std::vector<std::pair<QString, int>> cases = {
        {directory.filePath(QStringLiteral("missing/app.log")), ENOENT},
        {link, ELOOP},
        {directory.path(), EISDIR}};
    for (const auto& [path, code] : cases) {
        const platform::Result<LogFileOutput> output = LogFileOutput::open(path);
        ASSERT_FALSE(output.ok()) << path.toStdString();
        EXPECT_EQ(output.error().domain(), platform::PosixErrorDomain);
        EXPECT_EQ(output.error().code(), code) << path.toStdString();
        EXPECT_TRUE(output.error().localizedDescription().contains(path));
    }
}

TEST_F(LoggerTest, NewLogFileIsPrivate)
{
    ASSERT_TRUE(LogFileOutput::open(logPath()).ok());
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(logPath()).constData(), &status), 0);
    // The mask drops the file type bits of st_mode. What is left must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}
