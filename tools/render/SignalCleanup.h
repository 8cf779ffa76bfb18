#pragma once

#include <csignal>
#include <string>

namespace orvane3::render {

/**
 * Removes a render's temporary files when a signal ends the process. While a
 * SignalCleanup lives, SIGINT, SIGTERM and SIGHUP unlink every listed file and
 * then end the process by the same signal (so the exit status still tells
 * which), and SIGXFSZ is ignored, so that a file-size limit becomes a write
 * error the renderer handles like a full disk. The previous dispositions come
 * back when the last instance goes.
 *
 * Files are listed by path in a fixed table, so the handler needs no memory
 * and calls only async-signal-safe functions (unlink, sigaction, sigprocmask,
 * raise).
 *
 * Threads: the renderer's one thread creates instances and lists, unlists and
 * defers; the handler runs on whichever thread the signal reaches.
 */
class SignalCleanup
{
public:
    SignalCleanup();
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    /** Lists a file for removal; its slot, or −1 when the path is too long or the table is full. */
    static int list(const std::string& path);
    /** Takes the file of `slot` off the list (no effect for −1). */
    static void unlist(int slot);

    /**
     * Holds the cleaned-up signals back while it lives (the commit of a run's
     * outputs): a signal that arrives meanwhile stays pending, arrived() tells,
     * and it is delivered when the Deferral goes.
     */
    class Deferral
    {
    public:
        Deferral();
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;

        /** True when one of the cleaned-up signals is pending. */
        bool arrived() const;

    private:
        sigset_t previous;
    };
};

} // namespace orvane3::render
