#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace juce {
// JUCE's Linux message loop step (its plug-in message thread runs the same); modal loops are off in the
// plug-in build, so tests pump the queue with it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vq::test {

/** Runs the message loop on this (the message) thread for about the given time: timers, async updates. */
inline void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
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
        if (!juce::dispatchNextMessageOnSystemQueue(true))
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
    for (int delivered = 1; juce::dispatchNextMessageOnSystemQueue(true); ++delivered)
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
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    host.join();
}

} // namespace vq::test
