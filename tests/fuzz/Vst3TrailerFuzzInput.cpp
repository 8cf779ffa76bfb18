#include "fuzz/Vst3TrailerFuzzInput.h"

#include "fuzz/StateFuzzInput.h"
#include "jp/readers/SafeTreeReader.h"
#include "jp/wrappers/Vst3StateTrailer.h"
#include "support/Vst3Trailer.h"

#include <cstring>

namespace vq::test {
namespace {

constexpr std::size_t markerSize = 15;

/**
 * Where a trailer as the wrapper writes it begins (eight zero bytes, a tree of the stored size, the size, the
 * marker), or the size of the input when it ends in none.
 */
std::size_t trailerStart(const std::uint8_t* data, std::size_t size)
{
    if (size < 8 + 8 + markerSize || std::memcmp(data + size - markerSize, "JUCEPrivateData", markerSize) != 0)
        return size;
    std::uint64_t treeSize = 0;
    std::memcpy(&treeSize, data + size - markerSize - 8, 8);
    if (treeSize > size - (8 + 8 + markerSize))
        return size;
    const auto start = size - markerSize - 8 - static_cast<std::size_t>(treeSize) - 8;
    std::uint64_t zero = 0;
    std::memcpy(&zero, data + start, 8);
    if (zero != 0)
        return size;
    // A tree that does not read makes the trailer damaged: its size may point into the plug-in's state.
    const bool treeReads =
        treeSize == 0 ||
        jp::SafeTreeReader::read(data + start + 8, static_cast<std::size_t>(treeSize), "JUCEPrivateData").isValid();
    return treeReads ? start : size;
}

} // namespace

std::string Vst3TrailerFuzzInput::run(const std::uint8_t* data, std::size_t size)
{
    const auto parts = jp::Vst3StateTrailer::read(data, size);
    if (parts.pluginStateSize != trailerStart(data, size))
        return "the plug-in's part does not end where the trailer begins";
    if (parts.privateData.isValid())
    {
        if (parts.pluginStateSize == size || !parts.privateData.hasType("JUCEPrivateData"))
            return "a private tree without a well-formed trailer";
        juce::MemoryOutputStream tree;
        parts.privateData.writeToStream(tree);
        const auto rewritten = withVst3Trailer(juce::MemoryBlock(data, parts.pluginStateSize), tree.getMemoryBlock());
        const auto again = jp::Vst3StateTrailer::read(rewritten.getData(), rewritten.getSize());
        if (again.pluginStateSize != parts.pluginStateSize || !again.privateData.isEquivalentTo(parts.privateData))
            return "a trailer written again around the same state reads back differently";
    }

    processor.setStateInformation(data, static_cast<int>(parts.pluginStateSize));
    if (auto problem = stateProblem(processor); !problem.empty())
        return "after a restore: " + problem;
    return {};
}

} // namespace vq::test
