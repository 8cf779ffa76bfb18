#include "vq/file/SetAside.h"

#include "vq/file/PathParts.h"
#include "vq/file/RenameWithoutReplacing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vq::file {
namespace {

/** Entries of one path and tag kept aside at most. */
constexpr std::size_t keptEntries = 1000;
/** The highest number counted; above it the lowest free one is taken. */
constexpr std::uint64_t highestNumber = 999999999999999999ULL;
/** Times the folder is read again after another process took the chosen name. */
constexpr int raceAttempts = 100;

/** The number in `name` when it is `prefix` followed by a plain decimal number of at most 18 digits, else 0. */
std::uint64_t numberIn(const char* name, const std::string& prefix)
{
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return 0;
    const char* digits = name + prefix.size();
    const std::size_t length = std::char_traits<char>::length(digits);
    if (length == 0 || length > 18 || digits[0] == '0' ||
        !std::all_of(digits, digits + length, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < length; ++i)
        number = number * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    return number;
}

/** The numbers in use in `folder` for `prefix`, ascending; false with errno set when the folder cannot be read. */
bool numbersInUse(const std::string& folder, const std::string& prefix, std::vector<std::uint64_t>& numbers)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (listing == nullptr)
        return false;
    numbers.clear();
    for (errno = 0; const dirent* entry = ::readdir(listing.get()); errno = 0)
        if (const std::uint64_t number = numberIn(entry->d_name, prefix); number != 0)
            numbers.push_back(number);
    if (errno != 0)
        return false;
    std::sort(numbers.begin(), numbers.end());
    return true;
}

std::uint64_t nextNumber(const std::vector<std::uint64_t>& inUse)
{
    if (inUse.empty())
        return 1;
    if (inUse.back() < highestNumber)
        return inUse.back() + 1;
    std::uint64_t free = 1;
    for (const std::uint64_t number : inUse)
        if (number == free)
            ++free;
    return free;
}

/**
 * Removes the lowest numbers of `prefix` in `inUse` until at most keptEntries remain, never `newest`; leaves what
 * it cannot remove.
 */
void removeOldest(const std::string& folder, const std::string& prefix, const std::vector<std::uint64_t>& inUse,
                  std::uint64_t newest)
{
    std::size_t count = inUse.size();
    for (std::size_t i = 0; i < inUse.size() && count > keptEntries; ++i)
    {
        if (inUse[i] == newest)
            continue;
        const std::string name = PathParts::join(folder, prefix + std::to_string(inUse[i]));
        // Another process may have removed it already: gone either way.
        if (::unlink(name.c_str()) == 0 || errno == ENOENT)
            --count;
    }
}

} // namespace

PathResult set_aside(const std::string& path, const std::string& tag)
{
    const PathParts parts = PathParts::split(path);
    if (!PathParts::isEntryName(parts.name))
        return {Result::refusal(Result::Step::rename, path, "does not name a file"), {}};
    const std::string prefix = parts.name + "." + tag + "-";
    std::vector<std::uint64_t> inUse;
    for (int attempt = 0; attempt < raceAttempts; ++attempt)
    {
        if (!numbersInUse(parts.folder, prefix, inUse))
        {
            const int error = errno;
            return {Result::failure(Result::Step::listFolder, parts.folder, error), {}};
        }
        const std::uint64_t number = nextNumber(inUse);
        std::string aside = path + "." + tag + "-" + std::to_string(number);
        const Result moved = rename_without_replacing(path, aside);
        if (moved)
        {
            inUse.insert(std::upper_bound(inUse.begin(), inUse.end(), number), number);
            removeOldest(parts.folder, prefix, inUse, number);
            return {Result(), std::move(aside)};
        }
        if (moved.error() != EEXIST)
            return {moved, {}};
    }
    return {Result::failure(Result::Step::rename, path, EEXIST), {}};
}

} // namespace vq::file
