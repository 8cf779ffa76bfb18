#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <set>
#include <string>

namespace vq::test {

/** The bytes of `file` as they are now (empty when there is none). */
inline juce::MemoryBlock contentOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

/** Every entry under the folder, by its path below it: what a failed write must not leave behind. */
inline std::set<std::string> entriesUnder(const juce::File& folder)
{
    std::set<std::string> names;
    for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, true))
        names.insert(entry.getRelativePathFrom(folder).toStdString());
    return names;
}

/** The folder as the fault library matches paths: with every link resolved. */
inline std::string realPathOf(const juce::File& folder)
{
    return std::filesystem::canonical(folder.getFullPathName().toStdString()).string();
}

} // namespace vq::test
