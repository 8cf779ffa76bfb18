#pragma once

#include <string>

namespace vq::file {

/** A path split at its last '/': the folder and the name in it. */
struct PathParts
{
    /** "." for a bare name, "/" for a name in the root folder. */
    std::string folder;
    /** Empty when the path ends in '/'. */
    std::string name;

    static PathParts split(const std::string& path);

    /** Whether `name` can name an entry of a folder: not empty, ".", ".." and without '/'. */
    static bool isEntryName(const std::string& name);

    /** `name` in `folder`: "folder/name", or "/name" in the root folder. */
    static std::string join(const std::string& folder, const std::string& name);
};

} // namespace vq::file
