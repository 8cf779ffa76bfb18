#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace juce {
// JUCE's Linux message loop step (its plug-in message thread runs the same); modal loops are off in the
// plug-in build, so tests pump the queue with it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vq::test {

/**
 * Ends the process when one step of the message loop does not return in time. JUCE's Linux queue delivers,
 * in one step, every message until the queue is empty; messages that keep posting the next (a value echoing
 * between two controls) keep that step going forever, where no deadline of the caller is ever checked. The
 * watchdog's own thread fails the running test with a message and aborts, so the test fails in seconds
 * instead of at the test runner's timeout. arm and disarm are for the message thread; the watchdog is one per
 * process.
 */
class DispatchWatchdog
{
public:
    /** A step that drains a queue really emptying takes milliseconds; the margin is for sanitizer builds. */
    static constexpr std::chrono::seconds stepLimit{20};

    static DispatchWatchdog& instance()
    {
        static DispatchWatchdog watchdog;
        return watchdog;
    }

    /** Starts the limit for one step, named after the running test. */
    void arm()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::lock_guard<std::mutex> lock(mutex);
        testName = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
        deadline = std::chrono::steady_clock::now() + stepLimit;
        armed = true;
        changed.notify_all();
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }

    ~DispatchWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        watcher.join();
    }

private:
    DispatchWatchdog() : watcher([this] { watch(); }) {}

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping)
        {
            if (!armed)
            {
                changed.wait(lock);
                continue;
            }
            const auto until = deadline;
            if (changed.wait_until(lock, until) == std::cv_status::timeout && armed && deadline == until)
            {
                ADD_FAILURE() << testName << ": one step of the message loop has been delivering messages for "
                              << stepLimit.count()
                              << " s: something keeps posting them (an endless echo?); ending the tests";
                std::fflush(stdout);
                std::abort();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string testName;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false;
    bool stopping = false;
    std::thread watcher; // last: starts once the members it reads exist
};

/**
 * Delivers the messages pending on the message thread (or none), under the watchdog's limit: JUCE's step,
 * which returns whether there were any. Message thread only.
 */
inline bool dispatchPendingMessages()
{
    struct Armed
    {
        Armed() { DispatchWatchdog::instance().arm(); }
        ~Armed() { DispatchWatchdog::instance().disarm(); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;
    } armed;
    return juce::dispatchNextMessageOnSystemQueue(true);
}

/** Runs the message loop on this (the message) thread for about the given time: timers, async updates. */
inline void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!dispatchPendingMessages())
            juce::Thread::sleep(1);
}

/**
 * Delivers the message thread's pending messages (timers, asynchronous
 * updates, window events) until the condition holds or the deadline passes.
 * Returns the condition's last answer. The deadline only bounds a failing
 * test; a passing one returns as soon as the condition holds, so it is
 * generous: builds under a sanitizer on a loaded machine take their time.
 */
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        if (!dispatchPendingMessages())
            juce::Thread::sleep(1);
    }
    return true;
}

/**
 * Delivers the messages that are pending now (no waiting for timers), until
 * none is left. Messages that keep coming (a value echoing between two
 * controls, each change posting the next) would hold it forever: after
 * `timeoutMilliseconds` (a queue that is really draining takes a few) it ends
 * the running test with a failure that says so (an exception: every later wait
 * of the test would meet the same echo).
 */
inline void pumpPending(int timeoutMilliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    for (int delivered = 1; dispatchPendingMessages(); ++delivered)
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            throw std::runtime_error("messages were still pending after " + std::to_string(delivered) + " in " +
                                     std::to_string(timeoutMilliseconds) +
                                     " ms: something keeps posting them (an endless echo?)");
        }
}

/**
 * Runs `work` on a thread of its own as a host thread would, pumping the message loop meanwhile so that a
 * message-manager lock the work takes is granted. Work that has not finished after `timeoutSeconds` (a
 * deadlock) fails the test and ends the process: the thread cannot be stopped, and it uses this frame.
 */
template <typename Work>
void runOnHostThread(Work&& work, int timeoutSeconds = 120)
{
    std::atomic<bool> done{false};
    std::thread host([&] {
        work();
        done = true;
    });
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutSeconds) * 1000u;
    while (!done)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            ADD_FAILURE() << "the host thread's work did not finish within " << timeoutSeconds << " s";
            std::fflush(stdout);
            std::abort();
        }
        if (!dispatchPendingMessages())
            juce::Thread::sleep(1);
    }
    host.join();
}

} // namespace vq::test
