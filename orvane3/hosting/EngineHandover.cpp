#include "orvane3/hosting/EngineHandover.h"

#include "jp/plugin/BoundedMessageManagerLock.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace vq::jp::orvane3 {

EngineHandover::EngineHandover(EngineConstructor makeEngine, Callbacks processorCallbacks)
    : callbacks(std::move(processorCallbacks)), engines(InstalledEngineBuilder{std::move(makeEngine)})
{}

EngineHandover::~EngineHandover()
{
    release();
}

void EngineHandover::setEngineConstructor(EngineConstructor makeEngine)
{
    engines.set_constructor(InstalledEngineBuilder{std::move(makeEngine)});
}

void EngineHandover::prepare(std::uint32_t maximumBlockSize)
{
    maximumBlock = maximumBlockSize;
    clean = true;
    // Once prepared, a host thread that cannot have the message thread leaves the build to the timer: the
    // message thread may be the host's UI thread, waiting for this very call.
    const auto leaveToTimer = [this] {
        prepared = true;
        markChanged();
    };
    Static record;
    {
        const BoundedMessageManagerLock lock;
        if (!lock.isLocked())
            return leaveToTimer();
        record = callbacks.gather();
    }
    // Designing filters can take a while: the build runs outside the lock, and the editor keeps running.
    if (auto built = engines.build(record, maximumBlockSize))
    {
        const BoundedMessageManagerLock lock;
        if (!lock.isLocked())
            return leaveToTimer();
        install(std::move(built));
    }
    prepared = true;
}

void EngineHandover::release()
{
    prepared = false;
    settleUpTo(ticketsTaken.load());
}

void EngineHandover::markChanged()
{
    clean = false;
    wake();
}

void EngineHandover::wake() const
{
    if (prepared.load() && callbacks.wake)
        callbacks.wake();
}

void EngineHandover::rebuildIfChanged()
{
    const auto record = callbacks.gather();
    if (!differsFromInstalled(record))
        return;
    if (auto built = engines.build(record, maximumBlock.load()))
        install(std::move(built));
}

void EngineHandover::renderModeChanged(bool realtime)
{
    // The change is marked before the mode, so a tick that sees real time again also sees the change.
    if (realtime)
    {
        // Possibly the audio thread: no wake (the timer has ticked all through the offline render), no wait;
        // the timer brings the real-time engine.
        clean = false;
        offline = false;
        return;
    }
    markChanged();
    offline = true;
    // Before prepare there is nothing to wait for: prepare builds for the mode it finds.
    if (!prepared.load())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        rebuildIfChanged();
        return;
    }
    awaitSettled(++ticketsTaken);
}

void EngineHandover::tick()
{
    ++ticks;
    retiredLeft = engines.release_retired();
    // Every ticket taken by now was taken after its change was marked, so this tick or a later one sees it.
    const auto ticket = ticketsTaken.load();

    if (!clean.exchange(true))
    {
        const auto record = callbacks.gather();
        const bool alreadyRequested = lastRequested == record && engines.has_pending();
        if (differsFromInstalled(record) && !alreadyRequested)
        {
            engines.push_async(record, maximumBlock.load());
            lastRequested = record;
        }
    }

    if (auto ready = engines.take_ready())
    {
        auto& built = *ready;
        // A failed build, or one of what is installed already, is dropped.
        if (built != nullptr && differsFromInstalled(built->info->staticParameters))
        {
            if (built->info->staticParameters == callbacks.gather())
                install(std::move(built));
            else
                clean = false; // overtaken by later changes: the next tick asks for the current record
        }
    }

    if (clean.load() && !engines.has_pending())
        settleUpTo(ticket);
}

void EngineHandover::install(std::shared_ptr<InstalledEngine> next)
{
    {
        const std::lock_guard<std::mutex> lock(installMutex);
        callbacks.settle(*next->engine);
        callbacks.publish(*next);
        installedRecord = next->info->staticParameters;
        engines.install(std::move(next));
    }
    // The replaced engine waits for the audio thread to let go; the timer frees it.
    wake();
}

bool EngineHandover::hasWork() const
{
    if (!prepared.load())
        return false;
    // The mode first: a switch back to real time marks its change before it clears the mode.
    if (offline.load())
        return true;
    // A replaced engine installed since the tick counted them woke the timer itself.
    return !clean.load() || engines.has_pending() || retiredLeft > 0;
}

bool EngineHandover::differsFromInstalled(const Static& record) const
{
    const std::lock_guard<std::mutex> lock(installMutex);
    return !installedRecord.has_value() || *installedRecord != record;
}

void EngineHandover::settleUpTo(std::uint64_t ticket)
{
    {
        const std::lock_guard<std::mutex> lock(settleMutex);
        if (ticket <= ticketsSettled)
            return;
        ticketsSettled = ticket;
    }
    settledCondition.notify_all();
}

void EngineHandover::awaitSettled(std::uint64_t ticket)
{
    std::unique_lock<std::mutex> lock(settleMutex);
    auto ticksSeen = ticks.load();
    while (ticketsSettled < ticket)
    {
        if (settledCondition.wait_for(lock, stalledAfter) == std::cv_status::no_timeout)
            continue;
        const auto now = ticks.load();
        if (now == ticksSeen)
            return; // the message thread is held up: render with the engine there is
        ticksSeen = now;
    }
}

} // namespace vq::jp::orvane3
