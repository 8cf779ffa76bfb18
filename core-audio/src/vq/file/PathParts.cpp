#include "vq/file/PathParts.h"

namespace vq::file {

PathParts PathParts::split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // The folder without its trailing separators ("a//b" is b in a), but the root stays "/".
    const std::size_t folderEnd = path.find_last_not_of('/', slash);
    return {folderEnd == std::string::npos ? "/" : path.substr(0, folderEnd + 1), path.substr(slash + 1)};
}

bool PathParts::isEntryName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string PathParts::join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace vq::file
