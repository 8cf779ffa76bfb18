#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace vq::test {

/**
 * A new empty folder of the test's own under GoogleTest's temporary folder,
 * removed with everything in it when the object goes (permissions a test took
 * away are given back first). One thread at a time.
 */
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = ::testing::TempDir() + "scratch.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder at " << pattern;
        folder = pattern;
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(folder, ignored);
    }

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    /** The names in the folder (or in `sub`, a folder in it). */
    std::set<std::string> names(const std::string& sub = {}) const
    {
        std::set<std::string> found;
        if (DIR* listing = ::opendir((sub.empty() ? folder : path(sub)).c_str()))
        {
            while (const dirent* entry = ::readdir(listing))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    found.insert(entry->d_name);
            ::closedir(listing);
        }
        return found;
    }

private:
    std::string folder;
};

/** The bytes of the regular file at `path`, or nothing when it cannot be read. */
inline std::optional<std::string> readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

/** Writes `bytes` to `path` (a plain write: set-up only). */
inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    ASSERT_TRUE(file.good()) << path;
}

} // namespace vq::test
