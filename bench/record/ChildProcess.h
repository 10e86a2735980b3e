#pragma once

#include "platform/core/Result.h"

#include <QStringList>
#include <chrono>
#include <vector>

// Runs a program as a child process and measures it as the kernel accounts it (wait4's rusage), with
// optional samples of its resident memory while it runs.
class ChildProcess {
public:
    struct MemorySample {
        double seconds = 0; // since the start
        double residentMb = 0;
    };
    struct Usage {
        int exitCode = -1;
        double cpuSeconds = 0; // user + system
        double peakResidentMb = 0;
        double wallSeconds = 0;
        std::vector<MemorySample> memory;
    };

    // argv[0] is looked up on PATH. With a zero interval nothing is sampled.
    static platform::Result<Usage> run(const QStringList& arguments,
                                       std::chrono::seconds sampleInterval = std::chrono::seconds(0));

private:
    static double residentMb(int pid);
};
