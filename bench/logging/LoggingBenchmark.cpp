// Writes the same messages to a log file through ZQLog and through spdlog's basic file sink, from one
// thread and from eight, and prints the median nanoseconds per message of each (wall time over all the
// messages of a round). ZQLog hands each line to the kernel before it returns, so the ratios compare it
// with spdlog flushing every message; spdlog's buffered sink, which loses its buffer to a crash, is shown
// for information. The last line is the larger of the one- and eight-thread ratios.
// Usage: LoggingBenchmark [messages] [rounds]
#include "bench/support/Median.h"
#include "logging/ZQLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Contender { ours, spdlogFlushing, spdlogBuffered };

constexpr int threadCounts[] = {1, 8};

// Every thread writes its share of the messages; timing starts once all of them stand ready.
double nanosecondsPerMessage(int messages, int threads, const std::function<void(int)>& write)
{
    const int perThread = messages / threads;
    std::latch ready(threads + 1);
    std::latch go(1);
    std::vector<std::jthread> workers;
    for (int thread = 0; thread < threads; ++thread) {
        workers.emplace_back([&] {
            ready.arrive_and_wait();
            go.wait();
            for (int index = 0; index < perThread; ++index)
                write(index);
        });
    }
    ready.arrive_and_wait();
    const auto start = Clock::now();
    go.count_down();
    workers.clear();
    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start);
    return elapsed.count() / (perThread * threads);
}

double ours(const std::string& path, int messages, int threads)
{
    ZQLogStartWritingToFile(path.c_str(), 6, true);
    const double result = nanosecondsPerMessage(messages, threads, [](int index) {
        ZQLog(4, "recording %d finished in %s", index, "/tmp/Recording.mov");
    });
    ZQLogStopWritingToFile(path.c_str());
    return result;
}

double spdlogs(const std::string& path, int messages, int threads, bool flushEachMessage)
{
    const auto logger = spdlog::basic_logger_mt("bench", path, true);
    logger->set_pattern("%H:%M:%S.%f: LoggingBenchmark[%l] %v");
    logger->set_level(spdlog::level::trace);
    if (flushEachMessage)
        logger->flush_on(spdlog::level::trace);
    const double result = nanosecondsPerMessage(messages, threads, [&logger](int index) {
        logger->info("recording {} finished in {}", index, "/tmp/Recording.mov");
    });
    spdlog::drop("bench");
    return result;
}

double run(Contender contender, const std::string& path, int messages, int threads)
{
    switch (contender) {
    case Contender::ours:
        return ours(path, messages, threads);
    case Contender::spdlogFlushing:
        return spdlogs(path, messages, threads, true);
    case Contender::spdlogBuffered:
        return spdlogs(path, messages, threads, false);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int messages = argc > 1 ? std::max(8, std::atoi(argv[1])) : 200000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("logging-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string file = (directory / "bench.log").string();

    // Rounds interleave the contenders, so that load from elsewhere on the machine hits them alike.
    std::map<std::pair<int, Contender>, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round) {
        for (const int threads : threadCounts) {
            for (const Contender contender :
                 {Contender::ours, Contender::spdlogFlushing, Contender::spdlogBuffered})
                times[{threads, contender}].push_back(run(contender, file, messages, threads));
        }
    }
    std::filesystem::remove_all(directory);

    std::printf("messages per round: %d, rounds: %d\n", messages, rounds);
    double worstRatio = 0;
    for (const int threads : threadCounts) {
        const double ourMedian = qmobench::median(times[{threads, Contender::ours}]);
        const double flushingMedian = qmobench::median(times[{threads, Contender::spdlogFlushing}]);
        const double bufferedMedian = qmobench::median(times[{threads, Contender::spdlogBuffered}]);
        std::printf("%d thread(s): ZQLog ns/message: %.1f\n", threads, ourMedian);
        std::printf("%d thread(s): spdlog basic_file_sink_mt, flushed each message, ns/message: %.1f\n",
                    threads, flushingMedian);
        std::printf("%d thread(s): spdlog basic_file_sink_mt, buffered, ns/message: %.1f\n", threads,
                    bufferedMedian);
        std::printf("logging_ns_ratio_buffered_%dt: %.3f\n", threads, ourMedian / bufferedMedian);
        std::printf("logging_ns_ratio_%dt: %.3f\n", threads, ourMedian / flushingMedian);
        worstRatio = std::max(worstRatio, ourMedian / flushingMedian);
    }
    std::printf("logging_ns_ratio: %.3f\n", worstRatio);
    return 0;
}
