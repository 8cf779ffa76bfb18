#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vq::jp {

/**
 * JUCE's message-manager lock as a host's thread may take it: it waits for
 * the message thread for at most `patience`, and then goes without. A host
 * thread must never wait for the message thread without bound: once an
 * editor is attached, a VST3 plug-in's messages run on the host's own UI
 * thread, and hosts restore and save sessions on workers while that thread
 * waits for them (JUCE's own hosting parks it in its message-manager lock for
 * the whole call), so an unbounded wait would be a deadlock. Whoever holds the
 * lock owns the state, as the message thread does; whoever does not get it
 * must leave the state alone and hand its work to the message thread.
 *
 * On the message thread, on a thread that holds the lock already, or where
 * there is no message manager, it counts as held at once and releases nothing.
 *
 * Threads: made and destroyed on one thread, any thread but the audio thread
 * (it may start a helper thread that ends the wait).
 */
class BoundedMessageManagerLock
{
public:
    /** About ten editor frames: a message thread at work answers in far less; one held up may never answer. */
    static constexpr std::chrono::milliseconds defaultPatience{150};

    explicit BoundedMessageManagerLock(std::chrono::milliseconds patience = defaultPatience)
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        if (manager == nullptr || manager->isThisTheMessageThread() || manager->currentThreadHasLockedMessageManager())
        {
            locked = true;
            return;
        }
        // JUCE's lock waits until the message thread answers or until somebody aborts the wait: a helper ends it
        // after `patience` (an abort that comes after the lock was gained changes nothing).
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::thread limit([&] {
            std::unique_lock<std::mutex> guard(mutex);
            if (!answered.wait_for(guard, patience, [&] { return done; }))
                lock.abort();
        });
        locked = lock.tryEnter();
        {
            const std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        answered.notify_one();
        limit.join();
        ownsLock = locked;
    }

    ~BoundedMessageManagerLock()
    {
        if (ownsLock)
            lock.exit();
    }

    BoundedMessageManagerLock(const BoundedMessageManagerLock&) = delete;
    BoundedMessageManagerLock& operator=(const BoundedMessageManagerLock&) = delete;

    /** Whether the caller may use what the message thread owns until this object goes. */
    bool isLocked() const noexcept { return locked; }

private:
    juce::MessageManager::Lock lock;
    bool locked = false;
    bool ownsLock = false;
};

} // namespace vq::jp
