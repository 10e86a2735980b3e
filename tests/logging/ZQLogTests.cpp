/*
 * Runs the logger against real files: the fixture makes a folder for the running test, the tests
 * register files in it, log, and read the text back. Registered destinations, the global level and
 * the user-data flag belong to the whole process, so the fixture undoes them after its tests.
 * Apart from one test, files are read without a flush, so a message has to be in the file by the
 * time the logging call returns. Two tests log from eight threads to check that lines stay whole
 * and in order. The last test runs nm on the built library to check which names it exports.
 */
#include "logging/ZQLog.h"
#include "logging/ZQLogLevel.h"
#include "logging/ZQLogObjects.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ZQLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes that run side by side out of each
        // other's files, as in zqlog-4242-LineFormOfEveryLevel.
        directory =
            fs::temp_directory_path() / ("zqlog-" + std::to_string(getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by a run that was killed could otherwise
        // bring old log text into this test.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }

    void TearDown() override
    {
        // Destinations outlive a test, so they are stopped before their folder goes. A path
        // registered twice is listed twice and stopped twice; stopping one that never opened or
        // has already ended does nothing.
        for (const std::string& path : registered)
            ZQLogStopWritingToFile(path.c_str());
        // LevelAndUserDataFlagAreKept expects level 2 and a cleared flag on entry, whichever test
        // ran before it.
        ZQLogSetLevel(2);
        ZQLogSetAllowUserData(false);
        fs::remove_all(directory);
    }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    // Registers a destination and returns the logger's result, 0 or an errno value.
    int start(const std::string& file, int level, bool truncate = true)
    {
        // Noted before the call, so that TearDown stops the file even when an ASSERT on the result
        // ends the test early.
        registered.push_back(file);
        return ZQLogStartWritingToFile(file.c_str(), level, truncate);
    }

    // A missing file and an empty one both give an empty string. Binary mode keeps each byte as
    // the logger wrote it.
    static std::string contents(const std::string& file)
    {
        std::ifstream stream(file, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    // Splits at newlines and drops them. The final newline adds no entry, while blank lines in
    // between stay as empty strings: "a\n\nb\n" gives three entries.
    static std::vector<std::string> lines(const std::string& file)
    {
        std::vector<std::string> result;
        std::istringstream stream(contents(file));
        for (std::string line; std::getline(stream, line);)
            result.push_back(line);
        return result;
    }

    fs::path directory;
    std::vector<std::string> registered;
};

// Matches the start of a line up to the bracket, such as "12:34:56.0123: LoggingTests[", with four
// digits after the point. Tests append the level name, an escaped closing bracket and the message.
const std::string linePrefix = R"(^\d\d:\d\d:\d\d\.\d{4}: LoggingTests\[)";

} // namespace

TEST_F(ZQLogTest, LineFormOfEveryLevel)
{
    const std::string file = path("levels.log");
    // A destination takes messages up to its level, so 100 also lets through 7, which has no name
    // of its own.
    ASSERT_EQ(start(file, 100), 0);
    // Names are padded to six characters so that messages line up; Verbose has seven, and levels
    // without a name get blanks. Level 2 gives "LoggingTests[Warn  ] message 2 of text".
    const std::vector<std::pair<int, std::string>> cases = {{-1, "Always"}, {1, "Error "}, {2, "Warn  "},
                                                            {3, "Notice"},  {4, "Info  "}, {5, "Debug "},
                                                            {6, "Verbose"}, {7, "     "},  {-9, "     "}};
    for (const auto& [level, name] : cases)
        ZQLog(level, "message %d of %s", level, "text");

    const std::string text = contents(file);
    ASSERT_FALSE(text.empty());
    // Checked on the raw text, because lines() gives the same result with or without the last
    // newline.
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> written = lines(file);
    ASSERT_EQ(written.size(), cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        const auto& [level, name] = cases[index];
        EXPECT_TRUE(std::regex_match(written[index], std::regex(linePrefix + name + "\\] message " +
                                                                std::to_string(level) + " of text$")))
            << written[index];
    }
}

TEST(ZQLogLevel, SystemLogPriorityFollowsTheMessageType)
{
    // The mapping does not follow the numbers: 3 becomes LOG_CRIT, which is more severe than the
    // LOG_ERR of 1 and 2. Values above the named levels count as debug, and negative ones other
    // than -1 as notices.
    const std::vector<std::pair<int, int>> cases = {
        {-1, LOG_ERR},  {1, LOG_ERR},   {2, LOG_ERR},   {3, LOG_CRIT},    {4, LOG_INFO},
        {5, LOG_DEBUG}, {6, LOG_DEBUG}, {9, LOG_DEBUG}, {-2, LOG_NOTICE}, {-7, LOG_NOTICE}};
    for (const auto& [level, priority] : cases)
        EXPECT_EQ(ZQLogLevel::systemLogPriority(level), priority) << level;
}

TEST_F(ZQLogTest, DestinationLevelsFilterMessages)
{
    const std::string verbose = path("verbose.log");
    const std::string info = path("info.log");
    const std::string global = path("global.log");
    ASSERT_EQ(start(verbose, 6), 0);
    ASSERT_EQ(start(info, 4), 0);
    // A destination of level -2 follows the global level as it stands when a message is logged,
    // not as it stood at registration.
    ASSERT_EQ(start(global, -2), 0);

    // Level 0 is below every limit used here and still must not be written.
    ZQLog(0, "never");
    for (int level = 1; level <= 6; ++level)
        ZQLog(level, "at %d", level);
    ZQLogSetLevel(5);
    ZQLog(5, "after raising the global level");

    EXPECT_EQ(contents(verbose).find("never"), std::string::npos);
    // Levels 1 to 6 and the later message at 5 make seven lines. The file of level 4 gets only 1
    // to 4, since 5 is above its limit both times.
    EXPECT_EQ(lines(verbose).size(), 7u);
    EXPECT_EQ(lines(info).size(), 4u);
    const std::vector<std::string> followed = lines(global);
    // The global level starts at 2, so 1 and 2 pass and 3 to 6 do not; once it is 5, the last
    // message passes too.
    ASSERT_EQ(followed.size(), 3u);
    EXPECT_NE(followed[0].find("at 1"), std::string::npos);
    EXPECT_NE(followed[1].find("at 2"), std::string::npos);
    EXPECT_NE(followed[2].find("after raising the global level"), std::string::npos);
}

TEST_F(ZQLogTest, LevelAndUserDataFlagAreKept)
{
    EXPECT_EQ(ZQLogGetLevel(), 2);
    ZQLogSetLevel(6);
    EXPECT_EQ(ZQLogGetLevel(), 6);
    EXPECT_FALSE(ZQLogGetAllowUserData());
    ZQLogSetAllowUserData(true);
    EXPECT_TRUE(ZQLogGetAllowUserData());
    ASSERT_NE(gZQLog, nullptr);
    EXPECT_STREQ(gZQLog->subsystem, "LoggingTests");
    EXPECT_STREQ(gZQLog->category, "com.tobrenix.LoggingTests");
    ASSERT_NE(gZQPOILog, nullptr);
    EXPECT_STREQ(gZQPOILog->category, "PointsOfInterest");
}

TEST_F(ZQLogTest, OutsideTextIsNeverAFormat)
{
    const std::string file = path("format.log");
    ASSERT_EQ(start(file, 6), 0);
    // If the finished text went through a printf function again, %s and %x would read arguments
    // that do not exist and %n would write to memory.
    const std::string outside = "100%s %n %x";
    ZQLog(1, "%s", outside.c_str());
    // Long enough to overrun a line buffer of a few kilobytes; the message must be neither cut nor
    // split over two lines.
    const std::string longMessage(5000, 'x');
    ZQLog(1, "%s", longMessage.c_str());
    const std::vector<std::string> written = lines(file);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0].ends_with("] " + outside));
    EXPECT_TRUE(written[1].ends_with("] " + longMessage));
}

TEST_F(ZQLogTest, StartingWithoutTruncationAppendsARunSeparator)
{
    const std::string file = path("kept.log");
    std::ofstream(file) << "earlier run\n";
    ASSERT_EQ(start(file, 6, false), 0);
    ZQLog(2, "this run");
    const std::string text = contents(file);
    // "earlier run" has 11 characters, its own newline makes 12, and six more newlines separate
    // the runs, so the new text starts at offset 18.
    EXPECT_EQ(text.substr(0, 18), "earlier run\n\n\n\n\n\n\n");
    EXPECT_TRUE(std::regex_match(text.substr(18), std::regex(linePrefix + "Warn  \\] this run\n$")));

    const std::string replaced = path("replaced.log");
    std::ofstream(replaced) << "earlier run\n";
    ASSERT_EQ(start(replaced, 6, true), 0);
    // Truncation happens at registration: the file is empty before anything is logged to it.
    EXPECT_EQ(contents(replaced), "");
}

TEST_F(ZQLogTest, NewFileIsPrivateAndClosedOnExec)
{
    const std::string file = path("private.log");
    ASSERT_EQ(start(file, 6, false), 0);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    bool found = false;
    // Linux lists the open descriptors of the process here as symbolic links to their files, which
    // finds the logger's descriptor without access to its internals.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The descriptor used for this listing is among the entries and others may close
        // meanwhile. With an error code a failed read gives an empty path, which does not match,
        // instead of an exception.
        if (fs::read_symlink(entry.path(), error) != fs::path(file))
            continue;
        found = true;
        const int descriptor = std::stoi(entry.path().filename().string());
        // With this flag a program started by the process does not inherit the log file.
        EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    }
    // Without a match the loop above would check nothing and still pass.
    EXPECT_TRUE(found);
}

TEST_F(ZQLogTest, FileThatCannotBeOpenedIsAnErrorAndLoggingGoesOn)
{
    const std::string good = path("good.log");
    // Registered first, so that it is there to receive the message about a later file that fails.
    ASSERT_EQ(start(good, 6), 0);

    const std::string target = path("target");
    std::ofstream(target) << "keep";
    const std::string link = path("link.log");
    fs::create_symlink(target, link);
    const std::string fifo = path("fifo.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(start(path("missing/dir.log"), 6), ENOENT);
    // ELOOP shows that a symbolic link as the last part of the path is refused, not followed.
    EXPECT_EQ(start(link, 6), ELOOP);
    EXPECT_EQ(start(directory.string(), 6), EISDIR);
    EXPECT_EQ(start(fifo, 6), ENXIO); // no reader: refused at once instead of hanging
    // Called directly, because start() would have to build a std::string from the null pointer.
    EXPECT_EQ(ZQLogStartWritingToFile(nullptr, 6, true), EINVAL);
    // The refused link must not have emptied the file it points to, although truncation was asked
    // for.
    EXPECT_EQ(contents(target), "keep");

    ZQLog(2, "still logging");
    const std::string text = contents(good);
    // The failure is itself logged to the destinations that still work, with the path in the text.
    EXPECT_NE(text.find("Could not write the log file " + path("missing/dir.log") + ": "), std::string::npos);
    EXPECT_NE(text.find("] still logging\n"), std::string::npos);
}

TEST_F(ZQLogTest, StopEndsTheLastRegistrationOfAPath)
{
    const std::string file = path("twice.log");
    ASSERT_EQ(start(file, 6), 0);
    // The second registration truncates the file again, which loses nothing because no message has
    // been written yet.
    ASSERT_EQ(start(file, 6, true), 0);
    ZQLog(2, "two copies");
    ZQLogStopWritingToFile(file.c_str());
    ZQLog(2, "one copy");
    ZQLogStopWritingToFile(file.c_str());
    ZQLog(2, "no copy");
    // Both registrations have ended by now, so this stop and the one for a path never registered
    // must do nothing.
    ZQLogStopWritingToFile(file.c_str());
    ZQLogStopWritingToFile(path("unknown.log").c_str());
    ZQLogFlush();

    const std::vector<std::string> written = lines(file);
    // Two registrations write two lines, the remaining one writes one, and after the second stop
    // nothing is added: 2 + 1 + 0.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[0].find("two copies"), std::string::npos);
    EXPECT_NE(written[1].find("two copies"), std::string::npos);
    EXPECT_NE(written[2].find("one copy"), std::string::npos);
}

TEST_F(ZQLogTest, LinesOfManyThreadsNeverTear)
{
    const std::string file = path("threads.log");
    ASSERT_EQ(start(file, 6), 0);
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 2000;
    const std::string payload(300, 'p');
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        // The number is captured by value because the loop goes on changing its variable while the
        // threads run.
        threads.emplace_back([thread, &payload] {
            for (int line = 0; line < linesPerThread; ++line)
                ZQLog(4, "thread %d line %d %s", thread, line, payload.c_str());
        });
    }
    // Destroying a jthread joins it, so all 8 × 2000 lines have been logged before the file is
    // read.
    threads.clear();

    // The thread number is matched as one digit, so threadCount can't go above 10 without a change
    // here.
    const std::regex form(linePrefix + R"(Info  \] thread (\d) line (\d+) p{300}$)");
    std::vector<int> nextLine(threadCount, 0);
    const std::vector<std::string> written = lines(file);
    ASSERT_EQ(written.size(), static_cast<size_t>(threadCount * linesPerThread));
    for (const std::string& line : written) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, form)) << line;
        const int thread = std::stoi(match[1]);
        // Threads may interleave in any order, but each one's own lines must come in sequence; a
        // lost, doubled or swapped line breaks the count.
        EXPECT_EQ(std::stoi(match[2]), nextLine[thread]++);
    }
}

// Registering and unregistering while eight threads log: no line is lost or torn, and a stopped file is
// closed once nothing writes to it.
TEST_F(ZQLogTest, DestinationsChangeWhileThreadsLog)
{
    const std::string kept = path("kept.log");
    const std::string changing = path("changing.log");
    ASSERT_EQ(start(kept, 6), 0);
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 1000;
    // Declared before the threads, so that an ASSERT leaving the test early joins them while the
    // counter they increase still exists.
    std::atomic<int> finished = 0;
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([thread, &finished] {
            for (int line = 0; line < linesPerThread; ++line)
                ZQLog(4, "thread %d line %d", thread, line);
            ++finished;
        });
    }
    int changes = 0;
    // Goes on while any thread still logs, and for at least ten rounds even if the threads finish
    // first.
    while (finished < threadCount || changes < 10) {
        // Bypasses start(), which would add a path to the list in every round; each registration
        // is stopped right here instead.
        ASSERT_EQ(ZQLogStartWritingToFile(changing.c_str(), 6, false), 0);
        ZQLogStopWritingToFile(changing.c_str());
        ++changes;
    }
    threads.clear();

    const std::regex form(linePrefix + R"(Info  \] thread (\d) line (\d+)$)");
    std::vector<int> nextLine(threadCount, 0);
    const std::vector<std::string> written = lines(kept);
    ASSERT_EQ(written.size(), static_cast<size_t>(threadCount * linesPerThread));
    for (const std::string& line : written) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, form)) << line;
        EXPECT_EQ(std::stoi(match[2]), nextLine[std::stoi(match[1])]++);
    }
    // Every registration appends separator newlines, so blank lines are expected here. How many
    // messages arrive depends on timing, so only their form is checked.
    for (const std::string& line : lines(changing))
        EXPECT_TRUE(line.empty() || std::regex_match(line, form)) << line;

    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        EXPECT_NE(fs::read_symlink(entry.path(), error), fs::path(changing));
    }
}

TEST_F(ZQLogTest, UserDataIsMaskedUnlessAllowed)
{
    ZQLogPlaceholder placeholder;
    EXPECT_STREQ(ZQLogUserData(nullptr, &placeholder), "<nil>");
    // Kept as a string of its own, because the next calls use the same placeholder again.
    const std::string masked = ZQLogUserData("/home/someone/secret.mov", &placeholder);
    EXPECT_TRUE(std::regex_match(masked, std::regex("<private string [0-9a-f]{1,8}>"))) << masked;
    // Equal text gives an equal mask, so log lines about one file can still be matched without
    // showing its name.
    EXPECT_EQ(ZQLogUserData("/home/someone/secret.mov", &placeholder), masked);
    EXPECT_NE(ZQLogUserData("/home/someone/other.mov", &placeholder), masked);

    struct Camera {};
    // Containers give away their kind and size but none of their entries.
    EXPECT_EQ(ZQLogUserData(std::vector<int>{1, 2, 3}), "<private array 3 entries>");
    EXPECT_EQ(ZQLogUserData(std::map<std::string, int>{{"a", 1}, {"b", 2}}), "<private dict 2 entries>");
    EXPECT_EQ(ZQLogUserData(std::string("secret")), ZQLogUserData("secret"));
    EXPECT_EQ(ZQLogUserData(Camera{}).rfind("<private ", 0), 0u);
    // For other types the readable type name is shown in place of the content.
    EXPECT_NE(ZQLogUserData(Camera{}).find("Camera>"), std::string::npos);
    EXPECT_EQ(ZQLogUserData(nullptr), "<nil>");

    ZQLogSetAllowUserData(true);
    const char* const text = "/home/someone/secret.mov";
    // Both sides are char pointers, so this compares addresses: allowed text comes back as the
    // caller's own pointer.
    EXPECT_EQ(ZQLogUserData(text, &placeholder), text);
    // A null pointer stays null when user data is allowed; only masking turns it into "<nil>".
    EXPECT_EQ(ZQLogUserData(nullptr, &placeholder), nullptr);
    EXPECT_EQ(ZQLogUserData(std::vector<int>{1, 2, 3}), "(1, 2, 3)");
    EXPECT_EQ(ZQLogUserData(std::map<std::string, int>{{"a", 1}}), "{ a = 1; }");
    EXPECT_EQ(ZQLogUserData(std::string("secret")), "secret");
}

TEST(ZQLogMeasureTime, RunsTheOperationOnce)
{
    int calls = 0;
    const double seconds = ZQLogMeasureTime([&calls] { ++calls; });
    EXPECT_EQ(calls, 1);
    // Only a lower bound, because so short an operation may measure as zero.
    EXPECT_GE(seconds, 0.0);
}

TEST(TobrenixLogging, ExportsOnlyItsOwnSymbols)
{
    // Prints the symbols the library defines for others, one per line with address, type letter
    // and name.
    const std::string command = "nm -D --defined-only " QMO_BUILD_DIR "/lib/libTobrenixLogging.so";
    FILE* const pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> names;
    char address[64], kind[8], name[512];
    // Each width is one less than its buffer and leaves room for the terminating zero.
    while (std::fscanf(pipe, "%63s %7s %511s", address, kind, name) == 3)
        names.emplace_back(name);
    // The exit status of nm arrives here, so a missing library fails the test.
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_FALSE(names.empty());
    // Names with C++ linkage appear mangled, starting with _Z, so one that leaks out fails the
    // prefix check.
    for (const std::string& symbol : names)
        EXPECT_TRUE(symbol.starts_with("ZQLog") || symbol == "gZQLog" || symbol == "gZQPOILog") << symbol;
}
