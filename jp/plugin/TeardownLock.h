#pragma once

#include "jp/plugin/BoundedMessageManagerLock.h"

#include <chrono>
#include <optional>

namespace vq::jp {

/**
 * Keeps the message thread out of a processor while it is torn down. On Linux the wrappers' message thread is a
 * thread of JUCE's own, and a host destroys an instance from a thread of its own: without this, a timer tick or
 * an asynchronous callback already running on the message thread would go on reading parts that the destructor
 * is freeing. The processor's base takes it first (it is that base's first base, so it is released last, after
 * juce::AudioProcessor's own destructor); once it is held, the message thread can only start on the instance's
 * pending work after its timers, asynchronous updaters and lifetime tokens are gone, and then finds nothing to run.
 *
 * It waits longer than a host call does, because going without may crash the host rather than hand work over,
 * and the message thread is busy with one message at most; it still goes without after `patience`, should the
 * message thread be the host's own thread waiting for this very destruction.
 *
 * Threads: hold() and the destructor on the destroying thread, any thread but the audio thread.
 */
class TeardownLock
{
public:
    static constexpr std::chrono::milliseconds patience{1000};

    TeardownLock() = default;
    TeardownLock(const TeardownLock&) = delete;
    TeardownLock& operator=(const TeardownLock&) = delete;

protected:
    ~TeardownLock() = default;

    /** Waits for the message thread (at most `patience`) and keeps it until this object goes. */
    void hold()
    {
        if (!lock)
            lock.emplace(patience);
    }

private:
    std::optional<BoundedMessageManagerLock> lock;
};

} // namespace vq::jp
