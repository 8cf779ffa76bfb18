#pragma once

#include "jp/readers/ReadResult.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace vq::jp {

/**
 * The one reader of untrusted state: a host's state blob, a preset file, the
 * old XML-wrapped form. JUCE's ValueTree::readFromStream believes every size
 * and count it reads, skips what it does not know and recurses without limit,
 * so it never sees these bytes. This reader parses JUCE's binary value-tree
 * format itself, exactly as juce::ValueTree::writeToStream and
 * juce::var::writeToStream write it, and builds the tree only from what it has
 * checked:
 *
 * - tree: type (a name), a property count, that many (name, value) pairs, a
 *   child count, that many trees;
 * - name: non-empty valid UTF-8 of at most maxNameBytes, then a NUL byte;
 * - count and size: JUCE's compressed integer (a byte n of 1 to 4, then n
 *   little-endian bytes), never negative, never more items than the bytes left
 *   can hold;
 * - value: its size, then, for a size above 0, a marker and exactly the width
 *   its type has (int 4, int64 and double 8, bool and undefined 0, string its
 *   bytes and a NUL, binary any, array a count and that many values filling
 *   the size exactly); size 0 is a void value.
 *
 * Anything else (an unknown marker, a width that does not fit the type, a count
 * or size beyond the bytes, an empty or invalid name, a name twice in one tree,
 * nesting deeper than maxDepth, more than maxProperties in one tree, more than
 * maxItems trees, properties and array elements in all, a root tree of more
 * than maxBytes) makes the whole input unreadable. A string value that is not valid UTF-8
 * (or holds a NUL) drops only its property, so that the state's owner falls
 * back to that property's default. Bytes after the root tree are ignored, however many (JUCE's
 * VST3 wrapper appends data of its own there). The limits keep any input under
 * maxBytes to a few milliseconds and a few megabytes; a real state has a few
 * hundred items.
 *
 * Each limit is a budget for what a state may hold beside its owner's own
 * content plus room for that content at its largest (StateBudget): a state
 * whose other content stays within the budget reads back whole after its owner
 * has added everything it keeps.
 *
 * Threads: any thread but the audio thread (it allocates the tree).
 */
class SafeTreeReader
{
public:
    static constexpr std::size_t budgetBytes = 1u << 20;
    static constexpr std::size_t headroomBytes = 128u << 10;
    static constexpr int budgetItems = 8192;
    static constexpr int headroomItems = 512;
    static constexpr int budgetProperties = 256;
    static constexpr int headroomProperties = 32;

    static constexpr std::size_t maxBytes = budgetBytes + headroomBytes;
    static constexpr int maxDepth = 32;
    static constexpr int maxItems = budgetItems + headroomItems;
    static constexpr int maxProperties = budgetProperties + headroomProperties;
    static constexpr std::size_t maxNameBytes = 255;

    /**
     * The tree held by the bytes, or the first check they fail (a root of another type than rootType is
     * Check::content; an input cut short by maxBytes is Check::size), at the byte where the failing part starts.
     */
    static ReadResult<juce::ValueTree> parse(const void* data, std::size_t size, const juce::Identifier& rootType);

    /** The tree of parse, or an invalid tree when the bytes were refused. */
    static juce::ValueTree read(const void* data, std::size_t size, const juce::Identifier& rootType);

    /**
     * The same for a file, which must be a regular file no larger than maxBytes (RegularFile: it never blocks);
     * RegularFile's problem when it is not.
     */
    static ReadResult<juce::ValueTree> parseFile(const juce::File& file, const juce::Identifier& rootType);

    /** The tree of parseFile, or an invalid tree. */
    static juce::ValueTree readFile(const juce::File& file, const juce::Identifier& rootType);

    /**
     * The XML text of JUCE's old XML-in-binary form (the bytes "VC2!", a 32-bit
     * little-endian length, the text): at most that length of the bytes that
     * follow, up to the first NUL. Empty for anything else, and for a text that
     * is not valid UTF-8 or an input larger than maxBytes. The text is not parsed.
     */
    static juce::String readLegacyText(const void* data, std::size_t size);

    /** Whether the path names an existing regular file (not a folder, FIFO, socket or device). */
    static bool isRegularFile(const juce::File& file);
};

} // namespace vq::jp
