#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vq::jp {

/**
 * One look at a preset folder tree: its sub-folders (at any depth) and the
 * preset files in each, every level sorted by path ignoring case (ties by the
 * exact path). Hidden folders and files count like any other; links are
 * followed, to folders and to files.
 *
 * Bounded whatever the disk holds. Folders are told apart by what they are
 * (device and inode), not by their path: a link back up the tree (to a folder
 * that holds the one being listed) is not followed, and each real folder is
 * listed at most maxListingsPerFolder times however many links lead to it, so
 * links fanning out to the same folders level after level cannot multiply the
 * work; at most maxDepth levels of sub-folders are entered; at most maxEntries
 * directory entries are looked at in all, and once they are used up no
 * further sub-folder is opened (it would be listed empty, whatever it holds).
 * A scan cut short by a limit says so (isComplete) and lists what it saw. So a scan takes milliseconds, the menu
 * stays usable, and it runs only when the preset menu or the arrows need the
 * folder, never per state change.
 *
 * Threads: any but the audio thread (it reads the disk).
 */
class PresetFolderScan
{
public:
    static constexpr int maxDepth = 16;
    static constexpr int maxEntries = 10000;
    static constexpr int maxListingsPerFolder = 4;

    struct Folder
    {
        juce::File path;
        std::vector<Folder> subFolders;
        juce::Array<juce::File> presets;
    };

    /** An empty scan: no folder, complete. */
    PresetFolderScan() = default;

    /** Scans the tree under `root` for files with the extension (".vqp", any case); nothing when it is no folder. */
    PresetFolderScan(const juce::File& root, const juce::String& extension);

    const Folder& getRoot() const noexcept { return root; }

    /** Every preset in menu order: in each folder, the sub-folders' presets (depth first) before its own. */
    juce::Array<juce::File> presetsInMenuOrder() const;

    /** False when a limit cut the scan short: some presets or folders are not listed. */
    bool isComplete() const noexcept { return complete; }

private:
    struct Visit;

    Folder root;
    bool complete = true;
};

} // namespace vq::jp
