/*
 * Walks a preset folder tree with POSIX directory calls, keeping every counter in one Visit that
 * the recursion shares. list reads a folder's entries and classifies each one, using stat for
 * links. It then sorts the sub-folders and presets and descends into the sub-folders while the
 * limits allow. Folder identities (device, inode) on the current path stop loops, and a
 * per-identity count stops fan-out. presetsInMenuOrder flattens the finished tree depth first.
 */
#include "jp/readers/PresetFolderScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vq::jp {
namespace {

/** Path order ignoring case, ties by the exact path (a total order, so the result never depends on the disk's). */
void sortByPath(juce::Array<juce::File>& files)
{
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        const auto ignoringCase = a.getFullPathName().compareIgnoreCase(b.getFullPathName());
        // Paths that match ignoring case fall back to the exact compare, for example "A.vqp" and
        // "a.vqp", so std::sort gets a strict order and equal-looking names keep a fixed order.
        return ignoringCase != 0 ? ignoringCase < 0 : a.getFullPathName().compare(b.getFullPathName()) < 0;
    });
}

void appendInMenuOrder(const PresetFolderScan::Folder& folder, juce::Array<juce::File>& out)
{
    // Recursion puts every sub-folder's presets, at any depth, before the folder's own presets.
    for (const auto& sub : folder.subFolders)
        appendInMenuOrder(sub, out);
    out.addArray(folder.presets);
}

} // namespace

/** The state of one scan: the limits' counters and the folders listed so far. */
struct PresetFolderScan::Visit
{
    using Identity = std::pair<dev_t, ino_t>;

    juce::String extension;
    // How often each folder identity has been listed, counted across the whole scan.
    std::map<Identity, int> listings;
    // Counted across the whole scan, not per folder.
    int entries = 0;
    bool complete = true;

    static std::optional<Identity> identityOf(const juce::File& folder)
    {
        struct stat info
        {};
        // Because stat follows links, a link to a folder gets that folder's identity; anything
        // that is no folder gets none.
        if (::stat(folder.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISDIR(info.st_mode))
            return std::nullopt;
        return Identity{info.st_dev, info.st_ino};
    }

    /** `ancestors`: the folders that hold this one, itself included. */
    void list(Folder& folder, int depth, std::vector<Identity>& ancestors)
    {
        juce::Array<juce::File> subFolders;
        if (auto* dir = ::opendir(folder.path.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir(dir))
            {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                // Every entry but "." and ".." counts, presets or not; the entry that crosses the
                // limit is not added.
                if (++entries > maxEntries)
                {
                    complete = false;
                    break;
                }
                const auto child = folder.path.getChildFile(juce::String::fromUTF8(entry->d_name));
                bool isFolder = entry->d_type == DT_DIR;
                bool isFile = entry->d_type == DT_REG;
                // DT_UNKNOWN comes from file systems that do not fill in d_type, so stat must tell
                // the kind there too.
                if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                {
                    // What a link leads to; a dangling link or a loop of links leads nowhere.
                    struct stat info
                    {};
                    if (::stat(child.getFullPathName().toRawUTF8(), &info) == 0)
                    {
                        isFolder = S_ISDIR(info.st_mode);
                        isFile = S_ISREG(info.st_mode);
                    }
                }
                // FIFOs, sockets, devices and unresolvable links are neither, and are dropped.
                if (isFolder)
                    subFolders.add(child);
                else if (isFile && child.hasFileExtension(extension))
                    folder.presets.add(child);
            }
            ::closedir(dir);
        }
        // Sorting before descending makes the folders that a limit cuts off depend on path order
        // rather than on the order readdir returns.
        sortByPath(subFolders);
        sortByPath(folder.presets);

        for (const auto& path : subFolders)
        {
            // With the entries used up, a sub-folder would be opened only to be listed empty: it is left out.
            if (entries >= maxEntries)
            {
                complete = false;
                break;
            }
            // The root is depth 0, so folders at depth maxDepth are listed but their sub-folders
            // are not entered.
            if (depth >= maxDepth)
            {
                complete = false;
                break;
            }
            const auto identity = identityOf(path);
            // Skipping a folder that vanished or that leads back to an ancestor does not mark the
            // scan incomplete.
            if (!identity || std::find(ancestors.begin(), ancestors.end(), *identity) != ancestors.end())
                continue;
            // A folder reached through five links is listed only for the first four.
            if (++listings[*identity] > maxListingsPerFolder)
            {
                complete = false;
                continue;
            }
            Folder sub{path, {}, {}};
            // Pushing before the recursion and popping after keeps ancestors exactly the current
            // path.
            ancestors.push_back(*identity);
            list(sub, depth + 1, ancestors);
            ancestors.pop_back();
            folder.subFolders.push_back(std::move(sub));
        }
    }
};

PresetFolderScan::PresetFolderScan(const juce::File& folder, const juce::String& extension)
{
    root.path = folder;
    const auto identity = Visit::identityOf(folder);
    // A root that is no folder leaves the tree empty and the scan complete.
    if (!identity)
        return;
    Visit visit{extension, {}, 0, true};
    std::vector<Visit::Identity> ancestors{*identity};
    // The root counts as one listing of itself, so links back to it get three more.
    visit.listings[*identity] = 1;
    visit.list(root, 0, ancestors);
    complete = visit.complete;
}

juce::Array<juce::File> PresetFolderScan::presetsInMenuOrder() const
{
    juce::Array<juce::File> presets;
    appendInMenuOrder(root, presets);
    return presets;
}

} // namespace vq::jp
