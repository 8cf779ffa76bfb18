#include "jp/readers/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool RegularFile::exists(const juce::File& file)
{
    struct stat info
    {};
    return ::lstat(pathOf(file), &info) == 0;
}

} // namespace vq::jp
