#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <set>

namespace vq::jp {

/**
 * Keeps every state the plug-in saves readable by SafeTreeReader. A state
 * holds the plug-in's own content (the root properties it keeps, one "PARAM"
 * child per parameter, its own child with that child's properties) and
 * whatever else a stored tree brought with it, which the plug-in keeps as it
 * is. Installing a state adds own content the tree lacks, and later edits
 * change own values (a longer preset name, a parameter stored as a double):
 * had the reader's limits applied to the tree as it arrived, what the plug-in
 * saved next could exceed them and the session would reopen at defaults.
 *
 * So the limits apply to the other content alone, against the reader's budget
 * (SafeTreeReader::budgetItems, budgetProperties per tree, budgetBytes); own
 * content counts for nothing, and the reader keeps room beyond the budget for
 * all of it at its largest (its headroom). An own property counts as own while
 * its value takes at most maxOwnValueBytes as JUCE writes it (a text of
 * maxOwnValueBytes - 2 bytes) and holds no array elements (items, which the
 * headroom keeps no room for); any other value counts as other content, its
 * bytes and its elements, until the plug-in writes a value of its own. Only
 * the first child of the own type is own: any other child of that type is
 * other content, whole. What the other content uses never changes
 * while the state is installed, so a state that fits installs, saves and reads
 * back, again and again.
 *
 * Threads: any but the audio thread (it copies trees).
 */
class StateBudget
{
public:
    /** What the plug-in keeps in its state. */
    struct Layout
    {
        juce::Array<juce::Identifier> rootProperties;
        juce::StringArray parameterIds;
        /** The type of the plug-in's own child (the first child of that type), and its properties. */
        juce::Identifier ownChildType;
        juce::Array<juce::Identifier> ownChildProperties;
    };

    /** The largest own value: a text of 4094 bytes, room for any preset path below the preset folder. */
    static constexpr std::size_t maxOwnValueBytes = 4096;

    explicit StateBudget(Layout layout);

    /** Whether the tree's other content stays within the reader's budget. */
    bool fits(const juce::ValueTree& tree) const;

    /**
     * The tree without its own content: the root with its other properties and
     * children, the own child (only when it holds anything else) with its other
     * properties and its children. What fits measures.
     */
    juce::ValueTree otherContent(const juce::ValueTree& tree) const;

    /** A root of the type holding all own content at its largest: what the reader's headroom must hold. */
    juce::ValueTree largestOwnContent(const juce::Identifier& rootType) const;

    /** Trees, properties and array elements, as SafeTreeReader counts them. */
    static int countItems(const juce::ValueTree& tree);
    /** The most properties any tree in it holds. */
    static int mostProperties(const juce::ValueTree& tree);
    /** The bytes juce::ValueTree::writeToStream writes for it. */
    static std::size_t countBytes(const juce::ValueTree& tree);

private:
    bool isOwnValue(const juce::var& value) const;
    bool isOwnParameterChild(const juce::ValueTree& child, std::set<juce::String>& taken) const;

    Layout layout;
    std::set<juce::String> parameterIds;
};

} // namespace vq::jp
