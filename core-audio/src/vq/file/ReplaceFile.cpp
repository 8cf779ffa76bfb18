#include "vq/file/ReplaceFile.h"

#include "vq/file/CreateFolders.h"
#include "vq/file/Descriptor.h"
#include "vq/file/FinalTarget.h"
#include "vq/file/PathParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace vq::file {
namespace {

/** Tries before giving up on finding a free name for the new file (each one taken already). */
constexpr int temporaryNameAttempts = 64;

/**
 * A name for the new file that no other writer picks: the process id, a
 * counter and the clock, mixed (splitmix64). Its length does not depend on the
 * target's, so a target whose name is near the 255-byte limit can be saved.
 * O_EXCL still guards against a collision or a name planted by someone else.
 */
std::string temporaryName()
{
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = counter.fetch_add(1, std::memory_order_relaxed) ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;

    std::string name = ".vq-0000000000000000.tmp";
    for (int digit = 0; digit < 16; ++digit)
        name[4 + static_cast<std::size_t>(digit)] = "0123456789abcdef"[(x >> (60 - 4 * digit)) & 0xf];
    return name;
}

/** Removes the new file unless the rename has consumed it. */
class TemporaryEntry
{
public:
    TemporaryEntry(int folder, std::string entryName) : folderFd(folder), name(std::move(entryName)) {}
    ~TemporaryEntry()
    {
        if (!name.empty())
            ::unlinkat(folderFd, name.c_str(), 0);
    }
    TemporaryEntry(const TemporaryEntry&) = delete;
    TemporaryEntry& operator=(const TemporaryEntry&) = delete;

    void renamed() { name.clear(); }

private:
    int folderFd;
    std::string name;
};

/** Writes all the bytes; false with errno set (0 when a write wrote nothing). */
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = 0;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "is a FIFO, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    return "is not a regular file";
}

} // namespace

Result replace_file(const std::string& target, const void* data, std::size_t size, MissingFolder missing)
{
    using Step = Result::Step;
    // errno is read before anything else can change it.
    const auto failed = [](Step step, const std::string& path) {
        const int error = errno;
        return Result::failure(step, path, error);
    };

    const PathResult resolved = final_target(target);
    if (!resolved.result)
        return resolved.result;
    const std::string& finalPath = resolved.path;
    const PathParts parts = PathParts::split(finalPath);
    if (!PathParts::isEntryName(parts.name))
        return Result::refusal(Step::checkTarget, finalPath, "does not name a file");

    Descriptor folder(::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() && errno == ENOENT && missing == MissingFolder::create)
    {
        if (const Result created = create_folders(parts.folder); !created)
            return created;
        folder = Descriptor(::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder.valid())
        return failed(Step::openFolder, parts.folder);

    // The permissions of the file replaced are kept; a new file gets the usual ones.
    mode_t mode = 0644;
    bool keepMode = false;
    struct stat existing
    {};
    if (::fstatat(folder.get(), parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (!S_ISREG(existing.st_mode))
            return Result::refusal(Step::checkTarget, finalPath, kindOf(existing.st_mode));
        mode = existing.st_mode & 07777;
        keepMode = true;
    }
    else if (errno != ENOENT)
        return failed(Step::checkTarget, finalPath);

    std::string temporary;
    Descriptor file;
    for (int attempt = 0; attempt < temporaryNameAttempts && !file.valid(); ++attempt)
    {
        temporary = temporaryName();
        file = Descriptor(::openat(folder.get(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (!file.valid() && errno != EEXIST)
            return failed(Step::createTemporary, parts.folder);
    }
    if (!file.valid())
        return Result::failure(Step::createTemporary, parts.folder, EEXIST);
    TemporaryEntry entry(folder.get(), temporary);
    const std::string temporaryPath = PathParts::join(parts.folder, temporary);

    // The umask may have taken bits the target had.
    if (keepMode && ::fchmod(file.get(), mode) != 0)
        return failed(Step::setMode, temporaryPath);
    if (!writeAll(file.get(), static_cast<const char*>(data), size))
    {
        if (errno == 0)
            return Result::refusal(Step::write, temporaryPath, "the system wrote nothing and gave no reason");
        return failed(Step::write, temporaryPath);
    }
    if (::fsync(file.get()) != 0)
        return failed(Step::syncFile, temporaryPath);
    if (file.close() != 0)
        return failed(Step::close, temporaryPath);
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), parts.name.c_str()) != 0)
        return failed(Step::rename, finalPath);
    entry.renamed();
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        return failed(Step::syncFolder, parts.folder);
    return {};
}

} // namespace vq::file
