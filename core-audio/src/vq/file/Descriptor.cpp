/*
 * Frees an owned descriptor exactly once, whether by destruction, move assignment or explicit
 * close.
 */
#include "vq/file/Descriptor.h"

#include <unistd.h>

namespace vq::file {

Descriptor::~Descriptor()
{
    close();
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other)
    {
        close();
        fd = other.release();
    }
    return *this;
}

int Descriptor::release()
{
    const int released = fd;
    fd = -1;
    return released;
}

int Descriptor::close()
{
    if (fd < 0)
        return 0;
    // release() sets fd to -1 before ::close runs, so no later call closes it again, whatever
    // close returns.
    return ::close(release());
}

} // namespace vq::file
