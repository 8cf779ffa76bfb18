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

RegularFile::Contents RegularFile::read(const juce::File& file, std::size_t maxBytes)
{
    Contents contents;
    const auto* path = pathOf(file);
    struct stat info
    {};
    if (::lstat(path, &info) != 0)
    {
        contents.status = errno == ENOENT || errno == ENOTDIR ? Status::missing : Status::unreadable;
        return contents;
    }
    // What a link leads to is checked before anything is opened: opening a device can have effects of its own.
    if (::stat(path, &info) != 0)
    {
        contents.status = Status::unreadable;
        return contents;
    }
    if (!S_ISREG(info.st_mode))
    {
        contents.status = Status::notRegular;
        return contents;
    }
    // Without O_NONBLOCK, a FIFO put there since the check would block the open until a writer came.
    const Descriptor descriptor(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (descriptor.fd < 0)
    {
        contents.status = errno == ENOENT ? Status::missing : Status::unreadable;
        return contents;
    }
    if (::fstat(descriptor.fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        contents.status = Status::notRegular;
        return contents;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
    {
        contents.status = Status::tooLarge;
        return contents;
    }
    // The file may grow while it is read: one byte beyond the limit tells.
    contents.bytes.setSize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t total = 0;
    for (;;)
    {
        if (total == contents.bytes.getSize())
        {
            if (total > maxBytes)
            {
                contents.bytes.reset();
                contents.status = Status::tooLarge;
                return contents;
            }
            contents.bytes.setSize(std::min(maxBytes + 1, total * 2 + 1));
        }
        const auto got = ::read(descriptor.fd, static_cast<char*>(contents.bytes.getData()) + total,
                                contents.bytes.getSize() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            contents.bytes.reset();
            contents.status = Status::unreadable;
            return contents;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    if (total > maxBytes)
    {
        contents.bytes.reset();
        contents.status = Status::tooLarge;
        return contents;
    }
    contents.bytes.setSize(total);
    contents.status = Status::read;
    return contents;
}

juce::String RegularFile::describe(Status status)
{
    switch (status)
    {
    case Status::read:
        return "read";
    case Status::missing:
        return "missing";
    case Status::notRegular:
        return "not a regular file";
    case Status::tooLarge:
        return "too large";
    case Status::unreadable:
        return "unreadable";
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
