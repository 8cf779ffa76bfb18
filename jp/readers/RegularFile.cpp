#include "jp/readers/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vq::jp {
namespace {

const char* pathOf(const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** Closes a descriptor when it goes out of scope. */
struct Descriptor
{
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

ReadResult<juce::MemoryBlock> RegularFile::read(const juce::File& file, std::size_t maxBytes)
{
    using Check = ReadProblem::Check;
    const ReadProblem notRegular(Check::file, "not a regular file"), unreadable(Check::file, "unreadable");
    const ReadProblem tooLarge(Check::size,
                               "larger than " + juce::String(static_cast<juce::uint64>(maxBytes)) + " bytes");
    const auto* path = pathOf(file);
    struct stat info
    {};
    if (::lstat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadProblem(Check::missing, "missing") : unreadable;
    // What a link leads to is checked before anything is opened: opening a device can have effects of its own.
    if (::stat(path, &info) != 0)
        return unreadable;
    if (!S_ISREG(info.st_mode))
        return notRegular;
    // Without O_NONBLOCK, a FIFO put there since the check would block the open until a writer came.
    const Descriptor descriptor(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (descriptor.fd < 0)
        return errno == ENOENT ? ReadProblem(Check::missing, "missing") : unreadable;
    if (::fstat(descriptor.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return notRegular;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return tooLarge;
    // The file may grow while it is read: one byte beyond the limit tells.
    juce::MemoryBlock bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t total = 0;
    for (;;)
    {
        if (total == bytes.getSize())
        {
            if (total > maxBytes)
                return tooLarge;
            bytes.setSize(std::min(maxBytes + 1, total * 2 + 1));
        }
        const auto got = ::read(descriptor.fd, static_cast<char*>(bytes.getData()) + total, bytes.getSize() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable;
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    if (total > maxBytes)
        return tooLarge;
    bytes.setSize(total);
    return bytes;
}

bool RegularFile::replaceWith(const juce::File& target, const void* data, std::size_t size)
{
    const auto folder = target.getParentDirectory();
    if (!folder.createDirectory().wasOk())
        return false;
    // A new name of its own beside the target (O_EXCL), so concurrent writers never share a half-written file.
    juce::Random random;
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary =
            folder.getChildFile("." + target.getFileName() + ".new-" + juce::String::toHexString(random.nextInt64()));
        fd = ::open(pathOf(temporary), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(pathOf(temporary), pathOf(target)) != 0)
    {
        ::unlink(pathOf(temporary));
        return false;
    }
    return true;
}

bool RegularFile::renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    if (::renameat2(AT_FDCWD, pathOf(from), AT_FDCWD, pathOf(to), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the check and the rename are two steps, which is the best it allows.
    return !exists(to) && ::rename(pathOf(from), pathOf(to)) == 0;
}

juce::File RegularFile::moveAside(const juce::File& file, const juce::String& tag)
{
    for (int n = 1; n <= 1000; ++n)
    {
        const juce::File candidate(file.getFullPathName() + "." + tag + "-" + juce::String(n));
        if (exists(candidate))
            continue;
        if (renameWithoutReplacing(file, candidate))
            return candidate;
        // Taken meanwhile by another instance moving its own copy aside: try the next name; anything else fails.
        if (!exists(candidate))
            return {};
    }
    return {};
}

bool RegularFile::exists(const juce::File& file)
{
    struct stat info
    {};
    return ::lstat(pathOf(file), &info) == 0;
}

} // namespace vq::jp
