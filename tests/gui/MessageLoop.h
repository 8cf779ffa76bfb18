#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce {
// JUCE's own step of its dispatch loop on Linux (juce_linux_Messaging.cpp). The shared code is built without
// modal loops, so MessageManager::runDispatchLoopUntil is not there; the tests drive the same step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vq::test {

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
    {}
}

} // namespace vq::test
