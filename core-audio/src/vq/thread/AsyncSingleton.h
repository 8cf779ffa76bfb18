#pragma once

#include <atomic>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vq::thread {

/**
 * Builds objects off the controlling thread and keeps the one that is
 * installed, for a real-time reader that must never wait, allocate or free.
 *
 * - push_async starts a build of C(args...) on a worker thread of its own
 *   (synchronously when no thread can be started); take_ready hands over the
 *   oldest build once it has finished. Builds are never cancelled; destroying
 *   the object waits for those still running.
 * - install replaces the installed object. The replaced one moves to a retire
 *   list instead of being released, so a reader that still holds it never
 *   drops the last reference; release_retired frees retired objects nobody
 *   else holds any more.
 * - acquire lets the real-time reader refresh its own reference without
 *   waiting: when the lock is busy it keeps the one it has.
 *
 * Threads: push_async, take_ready, build, install, current and release_retired
 * may be called from any thread but the real-time one (each takes a short
 * lock); acquire only from the real-time reader. C runs outside every lock and
 * may run on several threads at once. blocking_locks_on_this_thread lets a
 * test prove that the real-time reader never waited for the installed object.
 */
template <typename T, typename C>
class AsyncSingleton
{
public:
    using Pointer = std::shared_ptr<T>;

    explicit AsyncSingleton(C factory = C{}) : constructor(std::move(factory)) {}

    /** Waits for the builds still running: they use the factory. */
    ~AsyncSingleton()
    {
        std::list<PendingBuild> running;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            running.swap(pending);
        }
    }

    AsyncSingleton(const AsyncSingleton&) = delete;
    AsyncSingleton& operator=(const AsyncSingleton&) = delete;

    /** Replaces the factory; only while no build runs (set-up and tests). */
    void set_constructor(C factory) { constructor = std::move(factory); }

    /** Builds on the calling thread. An exception from the factory gives a null result. */
    template <typename... Args>
    Pointer build(const Args&... args) const
    {
        try
        {
            return constructor(args...);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    /** Starts one build on a worker thread of its own. */
    template <typename... Args>
    void push_async(Args... args)
    {
        std::atomic<bool>* ready = nullptr;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            ready = &pending.emplace_back().ready;
        }
        auto task = [this, ready, args...]() {
            auto result = constructor(args...);
            ready->store(true, std::memory_order_release);
            return result;
        };
        std::future<Pointer> future;
        try
        {
            future = std::async(std::launch::async, task);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: build here, so no later build waits behind one that never runs.
            std::promise<Pointer> promise;
            try
            {
                promise.set_value(task());
            }
            catch (...)
            {
                promise.set_exception(std::current_exception());
                ready->store(true, std::memory_order_release);
            }
            future = promise.get_future();
        }
        std::lock_guard<std::mutex> lock(pendingMutex);
        for (auto& node : pending)
            if (&node.ready == ready)
                node.result = std::move(future);
    }

    /**
     * The result of the oldest build once it has finished (null when it failed
     * or threw); nothing while it runs or when no build is pending. Later builds
     * wait behind an older one that still runs.
     */
    std::optional<Pointer> take_ready()
    {
        std::future<Pointer> result;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            if (pending.empty() || !pending.front().ready.load(std::memory_order_acquire) ||
                !pending.front().result.valid())
                return std::nullopt;
            result = std::move(pending.front().result);
            pending.pop_front();
        }
        try
        {
            return result.get();
        }
        catch (...)
        {
            return Pointer();
        }
    }

    bool has_pending() const
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        return !pending.empty();
    }

    /** Makes `next` the installed object; the previous one is retired, not released. */
    void install(Pointer next)
    {
        std::lock_guard<InstanceMutex> lock(instanceMutex);
        if (instance != nullptr)
            retired.push_back(std::move(instance));
        instance = std::move(next);
    }

    /** The installed object (null before the first install). */
    Pointer current() const
    {
        std::lock_guard<InstanceMutex> lock(instanceMutex);
        return instance;
    }

    /**
     * Real-time reader: makes `held` the installed object unless the lock is
     * busy, in which case `held` stays as it is. Never waits; never releases the
     * last reference to anything (replaced objects are retired first).
     */
    void acquire(Pointer& held) const noexcept
    {
        std::unique_lock<InstanceMutex> lock(instanceMutex, std::try_to_lock);
        if (lock.owns_lock() && held != instance)
            held = instance;
    }

    /**
     * Runs `f` while holding the lock of the installed object, as install does: a real-time reader that comes
     * meanwhile finds it busy (tests). Not from the real-time reader.
     */
    template <typename F>
    void while_locked(F&& f) const
    {
        std::lock_guard<InstanceMutex> lock(instanceMutex);
        f();
    }

    /** Frees the retired objects that no reader holds any more; returns how many are still kept. */
    std::size_t release_retired()
    {
        std::vector<Pointer> unused;
        std::size_t kept = 0;
        {
            std::lock_guard<InstanceMutex> lock(instanceMutex);
            for (auto it = retired.begin(); it != retired.end();)
                if (it->use_count() == 1)
                {
                    unused.push_back(std::move(*it));
                    it = retired.erase(it);
                }
                else
                    ++it;
            kept = retired.size();
        }
        // Destroyed here, outside the lock the reader tries.
        return kept;
    }

    /** How many replaced objects are still kept. */
    std::size_t retired_count() const
    {
        std::lock_guard<InstanceMutex> lock(instanceMutex);
        return retired.size();
    }

    /**
     * How often the calling thread has taken the lock of the installed object
     * with a blocking lock() (which may wait) since it started; try_lock is not
     * counted. A real-time reader's count stays 0. Counted per instantiation of
     * this template. Any thread.
     */
    static std::size_t blocking_locks_on_this_thread() noexcept { return blockingLocks; }

private:
    /** The lock of the installed object; counts the blocking acquisitions per thread. */
    class InstanceMutex
    {
    public:
        void lock()
        {
            ++blockingLocks;
            mutex.lock();
        }
        bool try_lock() noexcept { return mutex.try_lock(); }
        void unlock() noexcept { mutex.unlock(); }

    private:
        std::mutex mutex;
    };

    static inline thread_local std::size_t blockingLocks = 0;

    struct PendingBuild
    {
        // Declared before the future, so it outlives the future's wait for a running build.
        std::atomic<bool> ready{false};
        std::future<Pointer> result;
    };

    std::list<PendingBuild> pending;
    mutable std::mutex pendingMutex;
    C constructor;
    Pointer instance;
    std::vector<Pointer> retired;
    mutable InstanceMutex instanceMutex;
};

} // namespace vq::thread
