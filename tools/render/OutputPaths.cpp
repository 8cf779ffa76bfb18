/*
 * Validates output paths before rendering by comparing each with the input and with the earlier
 * outputs in two ways. Device and inode catch files that exist, hard links included. Resolved
 * names catch outputs that do not exist yet but name the same place.
 */
#include "render/OutputPaths.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace orvane3::render {

namespace {

namespace fs = std::filesystem;

/** The path with every existing part resolved (symbolic links, "." and ".."), for comparing names. */
fs::path resolved(const std::string& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // If absolute fails, the raw path is canonicalized; if that fails too, only a lexical
    // normalization is compared.
    fs::path result = fs::weakly_canonical(error ? fs::path(path) : absolute, error);
    return error ? fs::path(path).lexically_normal() : result;
}

/** Both exist and are the same file (hard links included). */
bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string output_paths_problem(const std::string& input, const std::vector<std::string>& outputs)
{
    struct stat inputStatus
    {};
    const bool inputExists = ::stat(input.c_str(), &inputStatus) == 0;
    std::vector<fs::path> names;
    std::vector<struct stat> statuses(outputs.size());
    std::vector<bool> exists(outputs.size(), false);
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const std::string& output = outputs[i];
        exists[i] = ::stat(output.c_str(), &statuses[i]) == 0;
        // A directory is reported before the general case of anything that is not a regular file.
        if (exists[i] && S_ISDIR(statuses[i].st_mode))
            return output + " is a directory";
        if (exists[i] && !S_ISREG(statuses[i].st_mode))
            return output + " exists and is not a regular file";
        if ((exists[i] && inputExists && same_file(statuses[i], inputStatus)) || resolved(output) == resolved(input))
            return output + " is the input file";
        names.push_back(resolved(output));
        // Each output is checked against all earlier ones, so the message names the first of the
        // pair.
        for (std::size_t j = 0; j < i; ++j)
            if (names[j] == names[i] || (exists[i] && exists[j] && same_file(statuses[i], statuses[j])))
                return outputs[j] + " and " + output + " are the same file";
    }
    return {};
}

} // namespace orvane3::render
