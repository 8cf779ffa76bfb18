#include "jp/wrappers/Vst3StateTrailer.h"

#include "jp/readers/SafeTreeReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vq::jp {

Vst3StateTrailer::Parts Vst3StateTrailer::read(const void* data, std::size_t size)
{
    constexpr std::size_t markerSize = 15; // without its NUL, as the wrapper writes it
    constexpr std::size_t sizeField = 8;
    static_assert(sizeof("JUCEPrivateData") == markerSize + 1);

    Parts parts;
    parts.pluginStateSize = data == nullptr ? 0 : size;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The shortest trailer: the zero, an empty tree, its size and the marker.
    if (data == nullptr || size < sizeField + sizeField + markerSize ||
        std::memcmp(bytes + size - markerSize, marker, markerSize) != 0)
        return parts;

    using Check = ReadProblem::Check;
    const auto sizeAt = static_cast<juce::int64>(size - markerSize - sizeField);
    std::uint64_t treeSize = 0;
    for (std::size_t i = 0; i < sizeField; ++i)
        treeSize |= static_cast<std::uint64_t>(bytes[size - markerSize - sizeField + i]) << (8 * i);
    if (treeSize > size - (sizeField + sizeField + markerSize))
    {
        parts.trailerProblem = ReadProblem(Check::form, "a private data size beyond the state", sizeAt);
        return parts;
    }
    const auto treeStart = size - markerSize - sizeField - static_cast<std::size_t>(treeSize);
    const auto* zero = bytes + treeStart - sizeField;
    if (std::any_of(zero, zero + sizeField, [](std::uint8_t byte) { return byte != 0; }))
    {
        parts.trailerProblem = ReadProblem(Check::form, "no zero before the private data",
                                           static_cast<juce::int64>(treeStart - sizeField));
        return parts;
    }

    // A size that a flipped bit moved onto eight zero bytes inside the plug-in's state would cut that state short:
    // the trailer counts only when its tree reads, and otherwise all the bytes go to the plug-in, whose reader
    // ignores what follows its own tree.
    juce::ValueTree privateData;
    if (treeSize > 0)
    {
        const auto tree = SafeTreeReader::parse(bytes + treeStart, static_cast<std::size_t>(treeSize), marker);
        if (!tree.has_value())
        {
            parts.trailerProblem = ReadProblem(
                tree.problem().check(), "private data: " + tree.problem().words(),
                tree.problem().byte() < 0 ? -1 : static_cast<juce::int64>(treeStart) + tree.problem().byte());
            return parts;
        }
        privateData = *tree;
    }
    parts.pluginStateSize = treeStart - sizeField;
    parts.privateData = privateData;
    return parts;
}

} // namespace vq::jp
