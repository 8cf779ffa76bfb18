#pragma once

namespace vq::file {

/**
 * Owns an open file descriptor and closes it when destroyed, for the paths
 * where a close error no longer matters (a failure is being reported already,
 * or the file was only read). Where it matters, call close() and check it.
 * Not copyable; one thread at a time.
 */
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor();

    Descriptor(Descriptor&& other) noexcept : fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

    /** Gives up ownership without closing. */
    int release();

    /**
     * Closes the descriptor; 0, or -1 with errno set. The descriptor is gone
     * either way (Linux frees it even when close reports an error, so it is
     * never closed twice).
     */
    int close();

private:
    int fd = -1;
};

} // namespace vq::file
