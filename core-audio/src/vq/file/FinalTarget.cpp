#include "vq/file/FinalTarget.h"

#include "vq/file/PathParts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vq::file {
namespace {

/** As many links as the kernel follows in one path before it reports a loop. */
constexpr int maximumLinks = 40;

/** Reads the text of the link at `path`; false with errno set when it cannot. */
bool readLink(const std::string& path, std::size_t sizeHint, std::string& text)
{
    // The size lstat gave may be stale (the link can be replaced): grow until the text fits.
    std::vector<char> buffer(sizeHint + 2);
    for (;;)
    {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size())
        {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

PathResult final_target(const std::string& path)
{
    std::string current = path;
    for (int links = 0; links <= maximumLinks; ++links)
    {
        struct stat info
        {};
        if (::lstat(current.c_str(), &info) != 0)
        {
            // Nothing there yet: the write creates it. Other errors are for the later steps to report.
            return {Result(), current};
        }
        if (!S_ISLNK(info.st_mode))
            return {Result(), current};
        if (links == maximumLinks)
            break;
        std::string text;
        if (!readLink(current, static_cast<std::size_t>(info.st_size), text))
        {
            const int error = errno;
            return {Result::failure(Result::Step::resolveLink, current, error), {}};
        }
        if (!text.empty() && text.front() == '/')
            current = text;
        else
        {
            const PathParts parts = PathParts::split(current);
            current = current.find('/') == std::string::npos ? text : PathParts::join(parts.folder, text);
        }
    }
    return {Result::failure(Result::Step::resolveLink, path, ELOOP), {}};
}

} // namespace vq::file
