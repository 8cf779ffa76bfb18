#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace vq::test {

/**
 * Waits on the calling thread until the condition holds or the timeout
 * passes; returns the condition's last answer. It checks again at once for a
 * while (yielding), then every millisecond. The bound only stops a failing
 * test: a passing one returns as soon as the condition holds, so it is
 * generous. Any thread.
 */
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int checks = 0; !condition(); ++checks)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        if (checks < 10000)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/**
 * Runs `work` on a thread of its own and waits at most `timeout` for it. Work
 * that is still running then (a reader spinning on a hand-over that never
 * completes, a deadlock) fails the test and ends the process after saying so:
 * the thread cannot be stopped, and it uses the caller's frame. Work that
 * finishes in time has run exactly as if called here.
 */
template <typename Work>
void finishWithin(std::chrono::seconds timeout, Work&& work)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, timeout, [&] { return done; }))
        {
            ADD_FAILURE() << "the work did not finish within " << timeout.count() << " s";
            std::fflush(stdout);
            std::abort();
        }
    }
    worker.join();
}

} // namespace vq::test
