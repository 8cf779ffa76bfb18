/*
 * Keeps a fixed table of temporary-file paths in static storage and, while at least one
 * SignalCleanup exists, installs a handler for SIGINT, SIGTERM and SIGHUP that unlinks every
 * listed path and re-raises the signal under its default action; SIGXFSZ is ignored meanwhile.
 * Instances are counted in `instances`: only the first installs handlers and only the last
 * restores the saved dispositions. Deferral blocks the same three signals on the calling thread so
 * file creation and commit never run with a half-updated table.
 */
#include "render/SignalCleanup.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace orvane3::render {

namespace {

// 16 temporaries at once, each path up to 4095 bytes plus its terminator.
constexpr std::size_t slotCount = 16;
constexpr std::size_t pathCapacity = 4096;
constexpr int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t cleanedCount = sizeof cleanedSignals / sizeof cleanedSignals[0];

char listedPaths[slotCount][pathCapacity];
// A volatile sig_atomic_t flag per slot, so the handler reads each flag whole; a slot counts as
// listed only when its flag is non-zero.
volatile std::sig_atomic_t listed[slotCount];

struct sigaction previousActions[cleanedCount];
struct sigaction previousFileSizeAction;
int instances = 0;

sigset_t cleaned_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : cleanedSignals)
        sigaddset(&set, signal);
    return set;
}

// The signal stays blocked while its handler runs, so after restoring the default action it is
// unblocked before raise() delivers it again and ends the process.
extern "C" void remove_listed_and_end(int signal)
{
    for (std::size_t i = 0; i < slotCount; ++i)
        if (listed[i] != 0)
            ::unlink(listedPaths[i]);
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, signal);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);
    raise(signal);
}

} // namespace

SignalCleanup::SignalCleanup()
{
    // Nested instances only bump the count; the handlers are already in place.
    if (instances++ > 0)
        return;
    struct sigaction action
    {};
    action.sa_handler = remove_listed_and_end;
    action.sa_mask = cleaned_set(); // one handler at a time
    for (std::size_t i = 0; i < cleanedCount; ++i)
        sigaction(cleanedSignals[i], &action, &previousActions[i]);
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the process.
    sigaction(SIGXFSZ, &ignore, &previousFileSizeAction);
}

SignalCleanup::~SignalCleanup()
{
    if (--instances > 0)
        return;
    for (std::size_t i = 0; i < cleanedCount; ++i)
        sigaction(cleanedSignals[i], &previousActions[i], nullptr);
    sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
}

int SignalCleanup::list(const std::string& path)
{
    // The terminator needs room too: 4095 characters fit, 4096 do not.
    if (path.size() >= pathCapacity)
        return -1;
    for (std::size_t i = 0; i < slotCount; ++i)
    {
        if (listed[i] != 0)
            continue;
        // Copies the terminator as well, so the handler sees a complete C string.
        std::memcpy(listedPaths[i], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst); // the path is complete before the handler may read it
        listed[i] = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void SignalCleanup::unlist(int slot)
{
    // Out-of-range slots, including −1 from a failed list(), are ignored.
    if (slot >= 0 && static_cast<std::size_t>(slot) < slotCount)
        listed[slot] = 0;
}

SignalCleanup::Deferral::Deferral()
{
    const sigset_t set = cleaned_set();
    // Affects only the calling thread; the earlier mask is kept so the destructor restores it
    // exactly, delivering any pending signal then.
    pthread_sigmask(SIG_BLOCK, &set, &previous);
}

SignalCleanup::Deferral::~Deferral()
{
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool SignalCleanup::Deferral::arrived() const
{
    sigset_t pending;
    sigemptyset(&pending);
    // Reports signals pending for the thread or the process, so a blocked signal sent to either
    // shows here.
    sigpending(&pending);
    for (int signal : cleanedSignals)
        if (sigismember(&pending, signal) == 1)
            return true;
    return false;
}

} // namespace orvane3::render
