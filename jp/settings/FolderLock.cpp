/*
 * Takes an exclusive flock on a folder's descriptor, retrying a non-blocking attempt until the
 * lock is won or the patience runs out, and records any failure or refusal in outcome.
 */
#include "jp/settings/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vq::jp {

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds patience)
    : folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    using Step = vq::file::Result::Step;
    if (!folderFd.valid())
    {
        outcome = vq::file::Result::failure(Step::openFolder, folder, errno);
        return;
    }
    // Polled rather than blocking, so that a holder that never lets go (a stopped process) costs a bounded wait.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::microseconds(200);
    for (;;)
    {
        if (::flock(folderFd.get(), LOCK_EX | LOCK_NB) == 0)
            return;
        const int error = errno;
        // These errors mean the file system offers no locking, so the constructor returns without
        // recording a failure.
        if (error == ENOLCK || error == EOPNOTSUPP)
            return;
        // EINTR is retried in the same way as contention with another holder.
        if (error != EWOULDBLOCK && error != EINTR)
        {
            outcome = vq::file::Result::failure(Step::openFolder, folder, error);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            outcome = vq::file::Result::refusal(Step::openFolder, folder,
                                                "it stayed locked by another instance or program for " +
                                                    std::to_string(patience.count()) + " ms");
            return;
        }
        std::this_thread::sleep_for(pause);
        // The pauses double from 200 µs up to a cap of 20 ms: 200, 400, 800 and so on up to 12800,
        // then 20000 µs for each later wait.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

} // namespace vq::jp
