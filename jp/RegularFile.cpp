/*
 * Opens the path without blocking and checks type and size with fstat on that same descriptor. It
 * then reads into a buffer that grows by doubling up to one byte past the limit, and Descriptor
 * closes the file on every return.
 */
#include "jp/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vq::jp {
namespace {

/** Closes the descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor(int fd) noexcept : value(fd) {}
    ~Descriptor()
    {
        // A failed open leaves −1, which is not closed.
        if (value >= 0)
            ::close(value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int value;
};

} // namespace

RegularFile::Status RegularFile::read(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const Descriptor fd(::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // errno is read before anything else can change it: ENOENT means missing, and any other
    // failure means unreadable.
    if (fd.value < 0)
        return errno == ENOENT ? Status::missing : Status::unreadable;
    struct stat info
    {};
    if (::fstat(fd.value, &info) != 0)
        return Status::unreadable;
    if (!S_ISREG(info.st_mode))
        return Status::notRegular;
    if (static_cast<std::size_t>(info.st_size) > maxBytes)
        return Status::tooLarge;

    // The file may grow while it is read: reading up to one byte more than the limit tells.
    bytes.setSize(std::min(maxBytes + 1, static_cast<std::size_t>(info.st_size) + 1));
    // For a 100-byte file and a 1000-byte limit the buffer starts at 101, so the read that returns
    // 0 needs no growth.
    std::size_t filled = 0;
    auto status = Status::read;
    while (status == Status::read && filled < maxBytes + 1)
    {
        // Only a file that grew gets here; the buffer doubles, capped at maxBytes + 1.
        if (filled == bytes.getSize())
            bytes.setSize(std::min(maxBytes + 1, filled * 2));
        const auto got = ::read(fd.value, static_cast<char*>(bytes.getData()) + filled, bytes.getSize() - filled);
        if (got == 0)
            break;
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            status = Status::unreadable;
    }
    if (status == Status::read && filled > maxBytes)
        status = Status::tooLarge;
    // Any failure leaves bytes empty.
    bytes.setSize(status == Status::read ? filled : 0);
    return status;
}

const char* RegularFile::describe(Status status) noexcept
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
    default:
        return "cannot be read";
    }
}

} // namespace vq::jp
