#pragma once

#include <functional>

// The countdown before a recording: once started it runs to its end and then calls its completion
// (with true, completed). A start while one runs starts nothing and drops that completion.
//
// Threads: main thread only; the completion runs on the main queue.
class Countdown {
public:
    virtual ~Countdown() = default;
    virtual void startCountdown(std::function<void(bool completed)> completion) = 0;
};
