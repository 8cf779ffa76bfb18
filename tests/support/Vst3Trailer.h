#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace vq::test {

/**
 * What JUCE's VST3 wrapper stores: the plug-in's state, then [int64 0][tree][int64 size of the tree]
 * ["JUCEPrivateData"], integers little-endian, the marker without its NUL. Written out here as the wrapper's
 * getStateInformation writes it, for tests that make component states of their own.
 */
inline juce::MemoryBlock withVst3Trailer(const juce::MemoryBlock& pluginState, const juce::MemoryBlock& tree)
{
    juce::MemoryOutputStream out;
    out.write(pluginState.getData(), pluginState.getSize());
    out.writeInt64(0);
    out.write(tree.getData(), tree.getSize());
    out.writeInt64(static_cast<juce::int64>(tree.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** The private tree the wrapper writes: type "JUCEPrivateData" with the property "Bypass". */
inline juce::MemoryBlock vst3PrivateTree(bool bypass)
{
    juce::ValueTree tree("JUCEPrivateData");
    tree.setProperty("Bypass", bypass, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

/**
 * Private trees JUCE's reader could not survive, written byte by byte in ValueTree's format (a NUL-terminated
 * type, a count of properties, name and value pairs, a count of children; counts as a length byte and that many
 * little-endian bytes): `depth` children each inside the one before.
 */
inline juce::MemoryBlock vst3PrivateTreeNested(int depth)
{
    juce::MemoryOutputStream out;
    out.write("JUCEPrivateData", 16);
    for (int level = 0; level < depth; ++level)
        out.write(level == 0 ? "\x00\x01\x01" : "D\x00\x00\x01\x01", level == 0 ? 3 : 5);
    out.write("D\x00\x00\x00", 4);
    return out.getMemoryBlock();
}

/** "Bypass" with an array value that claims 2^31 - 1 elements and holds none. */
inline juce::MemoryBlock vst3PrivateTreeWithHugeArray()
{
    static const char bytes[] = "JUCEPrivateData\0"
                                "\x01\x01"
                                "Bypass\0"
                                "\x01\x06\x07\x04\xff\xff\xff\x7f"
                                "\x00";
    return {bytes, sizeof(bytes) - 1};
}

} // namespace vq::test
