#include "vq/file/BoundedLog.h"

#include "vq/file/Descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vq::file {
namespace {

Result notRegular(const std::string& path, mode_t mode)
{
    return Result::refusal(Result::Step::checkTarget, path,
                           S_ISLNK(mode) ? "is a symbolic link, not a regular file" : "is not a regular file");
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

BoundedLog::BoundedLog(std::string path, std::uint64_t maxBytes)
    : logPath(std::move(path)), rotatedPath(logPath + ".old"), bound(maxBytes)
{}

Result BoundedLog::append(const std::string& text) const
{
    using Step = Result::Step;
    bool rotated = false;
    for (;;)
    {
        // Opening a device can have effects of its own, and a FIFO may block: look before opening anything.
        struct stat seen
        {};
        if (::lstat(logPath.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode))
            return notRegular(logPath, seen.st_mode);

        Descriptor log(::open(logPath.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
        if (!log.valid())
        {
            const int error = errno;
            return Result::failure(Step::open, logPath, error);
        }
        struct stat opened
        {};
        if (::fstat(log.get(), &opened) != 0)
        {
            const int error = errno;
            return Result::failure(Step::checkTarget, logPath, error);
        }
        if (!S_ISREG(opened.st_mode))
            return notRegular(logPath, opened.st_mode);

        const auto size = static_cast<std::uint64_t>(opened.st_size);
        if (!rotated && size > 0 && size + text.size() > bound)
        {
            if (::flock(log.get(), LOCK_EX | LOCK_NB) == 0)
            {
                // Only the file at the path is renamed: another process may have renamed the one we hold already.
                struct stat current
                {};
                if (::lstat(logPath.c_str(), &current) == 0 && sameFile(current, opened) &&
                    ::rename(logPath.c_str(), rotatedPath.c_str()) != 0)
                {
                    const int error = errno;
                    return Result::failure(Step::rename, rotatedPath, error);
                }
                rotated = true;
                continue; // closing the old file releases the lock
            }
            // Another process is renaming this file: the text joins it there, up to the ceiling.
            if (size + text.size() > bound + bound / 16)
                return Result::refusal(Step::write, logPath, "the log is full while another process renames it");
        }

        for (;;)
        {
            const ssize_t written = ::write(log.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
            {
                const int error = errno;
                return Result::failure(Step::write, logPath, error);
            }
            // A short write (a full disk) leaves the rest out: writing it later could split another writer's line.
            if (static_cast<std::size_t>(written) == text.size())
                return {};
            return Result::refusal(Step::write, logPath,
                                   "only " + std::to_string(written) + " of " + std::to_string(text.size()) +
                                       " bytes were written");
        }
    }
}

} // namespace vq::file
