#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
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
 * test; a passing one returns as soon as the condition holds.
 */
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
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

/** Delivers the messages that are pending now (no waiting for timers). */
inline void pumpPending()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

/**
 * Runs `work` on a thread of its own as a host thread would, pumping the message loop meanwhile so that a
 * message-manager lock the work takes is granted.
 */
template <typename Work>
void runOnHostThread(Work&& work)
{
    std::atomic<bool> done{false};
    std::thread host([&] {
        work();
        done = true;
    });
    while (!done)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    host.join();
}

} // namespace vq::test
