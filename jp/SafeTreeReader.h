#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace vq::jp {

/**
 * Reads a state tree from untrusted bytes (a host's state blob, a preset file).
 * JUCE's ValueTree::readFromStream believes every size and count it reads and
 * recurses without limit: a ten-byte blob can ask for gigabytes or overflow the
 * stack, and garbage can decode to a valid tree of another type. A pre-pass
 * walks the bytes exactly as JUCE will read them and accepts them only when
 * every size and count fits the bytes that are left, the nesting stays shallow,
 * no property name or child type is empty or invalid UTF-8, the whole input is at most
 * maxBytes, and the root has the expected type. Only then does JUCE read them.
 *
 * Threads: any thread but the audio thread (it allocates the tree).
 */
class SafeTreeReader
{
public:
    static constexpr size_t maxBytes = 16u << 20;
    static constexpr int maxDepth = 32;

    /** The tree held by the bytes, or an invalid tree when they fail any check. */
    static juce::ValueTree read(const void* data, size_t size, const juce::Identifier& rootType);

    /** The same for a file, which must be a regular file no larger than maxBytes. */
    static juce::ValueTree readFile(const juce::File& file, const juce::Identifier& rootType);

    /** Whether the path names an existing regular file (not a folder, FIFO, socket or device). */
    static bool isRegularFile(const juce::File& file);
};

} // namespace vq::jp
