/*
 * Copies a preset folder tree into another, one folder at a time. copyPresetFolder starts
 * copyFolder at depth 0. copyFolder creates the destination, lists the source's names in sorted
 * order, writes each non-folder entry whole through replace_file, and then recurses into the
 * sub-folders. The first failing step returns its Result and stops the whole copy.
 */
#include "jp/plugin/PresetFolderCopy.h"

#include "jp/readers/RegularFile.h"
#include "jp/readers/SafeTreeReader.h"
#include "vq/file/CreateFolders.h"
#include "vq/file/ReplaceFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vq::jp {
namespace {

using vq::file::Result;

/** The names in a folder but "." and "..", sorted (so a failure always stops at the same file); 0 or the errno. */
int namesIn(const std::string& folder, std::vector<std::string>& names)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (listing == nullptr)
        return errno;
    // errno is cleared before every readdir, so a null return with errno still 0 marks the end of
    // the listing rather than an error.
    for (errno = 0; const dirent* entry = ::readdir(listing.get()); errno = 0)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    if (errno != 0)
        return errno;
    std::sort(names.begin(), names.end());
    return 0;
}

Result copyFolder(const std::string& source, const std::string& destination, int depth)
{
    // The top call is depth 0, so folders up to 16 levels below the source are copied; a 17th
    // level, such as a link looping back up, is refused.
    if (depth > presetFolderCopyMaxDepth)
        return Result::refusal(Result::Step::listFolder, source, "folders nested too deeply");
    if (const auto created = vq::file::create_folders(destination); !created)
        return created;
    std::vector<std::string> names;
    if (const int error = namesIn(source, names); error != 0)
        return Result::failure(Result::Step::listFolder, source, error);

    std::vector<std::string> folders;
    for (const auto& name : names)
    {
        const auto from = source + "/" + name;
        struct stat info
        {};
        // stat follows links, so a link to a folder is recursed into; an entry that stat cannot
        // read is treated as a file.
        if (::stat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        {
            folders.push_back(name);
            continue;
        }
        const auto contents =
            RegularFile::read(juce::File(juce::String::fromUTF8(from.c_str())), SafeTreeReader::maxBytes);
        if (!contents.has_value())
            return Result::refusal(Result::Step::open, from, contents.problem().describe().toStdString());
        if (const auto written = vq::file::replace_file(destination + "/" + name, contents->getData(), contents->getSize());
            !written)
            return written;
    }
    // Sub-folders are copied only after every file of this folder is written.
    for (const auto& name : folders)
        if (const auto copied = copyFolder(source + "/" + name, destination + "/" + name, depth + 1); !copied)
            return copied;
    return {};
}

} // namespace

vq::file::Result copyPresetFolder(const juce::File& source, const juce::File& destination)
{
    return copyFolder(source.getFullPathName().toStdString(), destination.getFullPathName().toStdString(), 0);
}

} // namespace vq::jp
