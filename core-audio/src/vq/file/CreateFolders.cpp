/*
 * Creates a folder path one prefix at a time, accepting existing folders or links that resolve to
 * folders.
 */
#include "vq/file/CreateFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace vq::file {

// The search starts at index 1, so a leading '/' never yields an empty prefix. An empty path makes
// nothing and succeeds.
Result create_folders(const std::string& folder)
{
    // Every prefix ending before a '/', then the whole path: "a/b/c" makes a, a/b, a/b/c.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1))
    {
        const std::string prefix = folder.substr(0, end);
        // Prefixes ending in '/' come from doubled or trailing slashes and are skipped, since the
        // shorter prefix already made that folder.
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0755) != 0)
        {
            const int error = errno;
            struct stat info
            {};
            if (error != EEXIST)
                return Result::failure(Result::Step::createFolder, prefix, error);
            // stat follows links, so a link to a folder passes; anything else in the way gives
            // ENOTDIR.
            if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return Result::failure(Result::Step::createFolder, prefix, ENOTDIR);
        }
        if (end == std::string::npos)
            return {};
    }
}

} // namespace vq::file
