// Writes the same messages to a log file through ZQLog and through spdlog's synchronous basic file sink,
// and prints the median nanoseconds per message of each. Usage: LoggingBenchmark [messages] [rounds]
#include "logging/ZQLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double nanosecondsPerMessage(int messages, const std::function<void(int)>& write)
{
    const auto start = Clock::now();
    for (int index = 0; index < messages; ++index)
        write(index);
    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start);
    return elapsed.count() / messages;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double ours(const std::string& path, int messages)
{
    ZQLogStartWritingToFile(path.c_str(), 6, true);
    const double result = nanosecondsPerMessage(
        messages, [](int index) { ZQLog(4, "recording %d finished in %s", index, "/tmp/Recording.mov"); });
    ZQLogStopWritingToFile(path.c_str());
    return result;
}

double spdlogs(const std::string& path, int messages, bool flushEachMessage)
{
    const auto logger = spdlog::basic_logger_mt("bench", path, true);
    logger->set_pattern("%H:%M:%S.%f: LoggingBenchmark[%l] %v");
    logger->set_level(spdlog::level::trace);
    if (flushEachMessage)
        logger->flush_on(spdlog::level::trace);
    const double result = nanosecondsPerMessage(messages, [&logger](int index) {
        logger->info("recording {} finished in {}", index, "/tmp/Recording.mov");
    });
    spdlog::drop("bench");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("logging-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string ourFile = (directory / "ours.log").string();
    const std::string theirFile = (directory / "spdlog.log").string();

    std::vector<double> ourTimes, theirTimes, theirFlushedTimes;
    for (int round = 0; round < rounds; ++round) {
        ourTimes.push_back(ours(ourFile, messages));
        theirTimes.push_back(spdlogs(theirFile, messages, false));
        theirFlushedTimes.push_back(spdlogs(theirFile, messages, true));
    }
    std::filesystem::remove_all(directory);

    const double ourMedian = median(ourTimes);
    const double theirMedian = median(theirTimes);
    std::printf("messages per round: %d, rounds: %d\n", messages, rounds);
    std::printf("ZQLog ns/message: %.1f\n", ourMedian);
    std::printf("spdlog basic_file_sink_mt ns/message: %.1f\n", theirMedian);
    std::printf("spdlog basic_file_sink_mt, flushed each message, ns/message: %.1f\n",
                median(theirFlushedTimes));
    std::printf("logging_ns_ratio: %.3f\n", ourMedian / theirMedian);
    return 0;
}
