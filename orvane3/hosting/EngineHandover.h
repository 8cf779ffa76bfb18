#pragma once

#include "orvane3/hosting/InstalledEngine.h"
#include "vq/orvane/v3/parameter/Static.h"
#include "vq/thread/AsyncSingleton.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vq::jp::orvane3 {

/**
 * How engines reach the audio thread: they are built off it (at once, or on a
 * worker started by the processor's timer), wait in the pending list, are
 * installed at one point (install), taken by the audio thread without waiting
 * (acquire), and freed by the timer once no block holds them.
 *
 * An engine is installed only when its record differs from the installed
 * engine's: a build of what is installed already is dropped, as is a build
 * that later changes overtook.
 *
 * An offline render is not real-time, so it starts with its own engine: when
 * the host switches to offline rendering (renderModeChanged), the calling
 * thread waits until the message thread has had the engine for the new record
 * built on a worker and installed. The processing thread never builds (unless
 * the host processes on the message thread, which then builds at once); back
 * in real time nothing waits, and the timer brings the real-time engine.
 *
 * The timer that ticks it needs to run only while there is work (hasWork):
 * a change to check, a build to wait for, a replaced engine to free, or an
 * offline render, whose end the processing thread reports without waking
 * anybody. Whatever brings work from outside a tick asks for ticks again
 * through the wake callback, once prepared.
 *
 * Threads: prepare and release on host threads; renderModeChanged on host
 * threads, the processing thread included; tick and hasWork on the message
 * thread; rebuildIfChanged on the message thread, or on a host thread that
 * installs a whole state; markChanged on any thread but the audio thread;
 * acquire on the audio thread only. Installs never interleave (they take a
 * lock of their own).
 */
class EngineHandover
{
public:
    using Static = vq::orvane::v3::parameter::Static;

    /** What the hand-over asks of its processor. */
    struct Callbacks
    {
        /** The record for the current rate, buses and state; message thread or holding its lock. */
        std::function<Static()> gather;
        /** Brings a new engine to the current per-block settings before the audio thread can see it. */
        std::function<void(vq::orvane::v3::Interface&)> settle;
        /** Tells the processor's side of an installed engine (its ProcessorInfo, the latency to the host). */
        std::function<void(const InstalledEngine&)> publish;
        /** Asks for ticks (starts the timer if it stopped); from any thread but the audio thread. */
        std::function<void()> wake;
    };

    EngineHandover(EngineConstructor makeEngine, Callbacks processorCallbacks);
    ~EngineHandover();

    EngineHandover(const EngineHandover&) = delete;
    EngineHandover& operator=(const EngineHandover&) = delete;

    /** Replaces the engine factory (tests record what engines are asked for). Before prepare only. */
    void setEngineConstructor(EngineConstructor makeEngine);

    /**
     * Builds an engine for the current record on the calling thread and installs it, whatever is installed
     * (gathering and installing under the message-manager lock); from then on engines plan for
     * maximumBlockSize and an offline switch waits for its engine. When the message thread does not answer in
     * time (it may be waiting for this call), the timer builds the engine once it runs again. Host thread.
     */
    void prepare(std::uint32_t maximumBlockSize);
    /** No more waiting for engines (the timer stops); releases any thread that waits. Host thread. */
    void release();

    /**
     * A static setting changed: the next tick compares the record with the installed engine's. Any thread but
     * the audio thread (it may wake the timer).
     */
    void markChanged();
    /** Builds and installs at once when the record differs from the installed engine's. Message thread. */
    void rebuildIfChanged();
    /**
     * The host switched between real-time and offline rendering (the record's quality may change). To
     * offline, once prepared: returns when the engine for the new record is installed, or its build failed,
     * or the message thread has not ticked for a while (a host that blocks it must not hang the render).
     * Back to real time it neither waits nor wakes anybody (it may run on the audio thread): the timer has
     * kept ticking throughout the offline render.
     */
    void renderModeChanged(bool realtime);
    /**
     * The timer's step: frees retired engines, starts a build when a change left the record different from
     * the installed engine's, installs the oldest finished build when it is still wanted. Message thread.
     */
    void tick();
    /**
     * Whether the timer must go on ticking: prepared, and a change waits to be checked, a build to finish, a
     * replaced engine to be freed, or the host renders offline. Message thread.
     */
    bool hasWork() const;

    /** The audio thread's swap: `held` becomes the installed engine unless the lock is busy. Never waits. */
    void acquire(std::shared_ptr<InstalledEngine>& held) const noexcept { engines.acquire(held); }
    /** The installed engine (null before the first install); waits for the lock. Any thread but the audio thread. */
    std::shared_ptr<InstalledEngine> current() const { return engines.current(); }
    /** Runs `f` while the lock acquire tries is held, as during an install (tests). Not the audio thread. */
    template <typename F>
    void whileInstallLocked(F&& f) const
    {
        engines.while_locked(std::forward<F>(f));
    }

private:
    using Builds = vq::thread::AsyncSingleton<InstalledEngine, InstalledEngineBuilder>;

    /** The one place where an engine becomes the installed one. */
    void install(std::shared_ptr<InstalledEngine> next);
    bool differsFromInstalled(const Static& record) const;
    void settleUpTo(std::uint64_t ticket);
    /** Asks for ticks once prepared; never from the audio thread. */
    void wake() const;
    /** Waits until the requests up to `ticket` are settled, or the message thread stops ticking. */
    void awaitSettled(std::uint64_t ticket);

    Callbacks callbacks;
    Builds engines;
    mutable std::mutex installMutex;
    /** Guarded by installMutex; read under it. */
    std::optional<Static> installedRecord;

    std::atomic<bool> clean{true};
    std::atomic<bool> prepared{false};
    /** Set after the change of an offline switch is marked, cleared after that of the switch back. */
    std::atomic<bool> offline{false};
    std::atomic<std::uint32_t> maximumBlock{0};
    /** Message thread: the record of the newest build started by the timer. */
    std::optional<Static> lastRequested;
    /** Message thread: the replaced engines the last tick had to keep (the audio thread still held them). */
    std::size_t retiredLeft = 0;

    // An offline switch asks for a ticket and waits until a tick settles it: a tick settles every ticket
    // taken before it began once no build is pending and no change is left unchecked.
    std::atomic<std::uint64_t> ticketsTaken{0};
    std::uint64_t ticketsSettled = 0; // guarded by settleMutex
    std::mutex settleMutex;
    std::condition_variable settledCondition;
    std::atomic<std::uint64_t> ticks{0};
    static constexpr std::chrono::seconds stalledAfter{5};
};

} // namespace vq::jp::orvane3
