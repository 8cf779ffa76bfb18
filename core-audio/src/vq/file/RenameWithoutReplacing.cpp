#include "vq/file/RenameWithoutReplacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace vq::file {

Result rename_without_replacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (const int error = errno; error != EINVAL && error != ENOSYS)
        return Result::failure(Result::Step::rename, to, error);

    // No RENAME_NOREPLACE here. linkat without AT_SYMLINK_FOLLOW links the entry itself, and fails when the new
    // name is taken; the two names then briefly show the same file, which is never a replacement.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
    {
        const int error = errno;
        return Result::failure(Result::Step::rename, to, error);
    }
    if (::unlink(from.c_str()) != 0)
    {
        const int error = errno;
        ::unlink(to.c_str());
        return Result::failure(Result::Step::remove, from, error);
    }
    return {};
}

} // namespace vq::file
