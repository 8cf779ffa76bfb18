/*
 * Measures how much of a state tree is not the plug-in's own content, so that fits can hold that
 * remainder to SafeTreeReader's budget. otherContent copies the tree without its own root
 * properties, the first valid PARAM child for each known parameter id, and the own properties of
 * the first child of the own type. countItems, mostProperties and countBytes then measure that
 * copy. largestOwnContent builds the opposite case, with every own slot filled at its largest.
 */
#include "jp/readers/StateBudget.h"

#include "jp/readers/SafeTreeReader.h"

#include <algorithm>

namespace vq::jp {
namespace {

const juce::Identifier parameterType("PARAM"), idProperty("id"), valueProperty("value");

// Counts array elements at every depth, each element as one item plus its own elements; any value
// that is not an array gives 0. Example: [1, [2, 3]] gives 1 for the 1 and 1 + 2 for the inner
// array, 4 in all.
int itemsIn(const juce::var& value)
{
    int items = 0;
    if (const auto* elements = value.getArray())
        for (const auto& element : *elements)
            items += 1 + itemsIn(element);
    return items;
}

std::size_t streamSize(const juce::var& value)
{
    // Texts are sized by their UTF-8 length plus 2 without being written; every other value is
    // written to a scratch stream and measured. Example: "abc" gives 5.
    if (value.isString())
        return static_cast<std::size_t>(value.toString().getNumBytesAsUTF8()) + 2; // marker, text, NUL
    juce::MemoryOutputStream stream;
    value.writeToStream(stream);
    return stream.getDataSize();
}

} // namespace

StateBudget::StateBudget(Layout ownLayout) : layout(std::move(ownLayout))
{
    for (const auto& id : layout.parameterIds)
        parameterIds.insert(id);
}

bool StateBudget::isOwnValue(const juce::var& value) const
{
    // The reader's headroom holds own values as texts: an array's elements are items the headroom has no room
    // for, however few bytes they take.
    return itemsIn(value) == 0 && streamSize(value) <= maxOwnValueBytes;
}

bool StateBudget::isOwnParameterChild(const juce::ValueTree& child, std::set<juce::String>& taken) const
{
    // The form the parameter state writes: an "id" naming a parameter (the first child naming it) and a number.
    if (!child.hasType(parameterType) || child.getNumProperties() != 2 || child.getNumChildren() != 0)
        return false;
    const auto& id = child[idProperty];
    const auto& value = child[valueProperty];
    if (!id.isString() || !(value.isDouble() || value.isInt() || value.isInt64()))
        return false;
    const auto name = id.toString();
    // The id is claimed only if it names a known parameter, and a second child naming the same id
    // fails the insert, so duplicates fall to other content.
    return parameterIds.count(name) != 0 && taken.insert(name).second;
}

juce::ValueTree StateBudget::otherContent(const juce::ValueTree& tree) const
{
    juce::ValueTree other(tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree[name];
        if (!layout.rootProperties.contains(name) || !isOwnValue(value))
            other.setProperty(name, value, nullptr);
    }
    std::set<juce::String> taken;
    bool ownChildSeen = false;
    for (const auto& child : tree)
    {
        if (isOwnParameterChild(child, taken))
            continue;
        // Tested only after the parameter test, and only for the first child of the own type;
        // later children of that type, or all of them when ownChildType is invalid, are copied
        // whole below.
        if (!ownChildSeen && layout.ownChildType.isValid() && child.hasType(layout.ownChildType))
        {
            ownChildSeen = true;
            juce::ValueTree rest(child.getType());
            for (int i = 0; i < child.getNumProperties(); ++i)
            {
                const auto name = child.getPropertyName(i);
                const auto& value = child[name];
                if (!layout.ownChildProperties.contains(name) || !isOwnValue(value))
                    rest.setProperty(name, value, nullptr);
            }
            // Grandchildren are never own content, so they are copied whole.
            for (const auto& grandchild : child)
                rest.appendChild(grandchild.createCopy(), nullptr);
            // The own child itself is own content: it counts only for what else it holds.
            if (rest.getNumProperties() > 0 || rest.getNumChildren() > 0)
                other.appendChild(rest, nullptr);
            continue;
        }
        other.appendChild(child.createCopy(), nullptr);
    }
    return other;
}

bool StateBudget::fits(const juce::ValueTree& tree) const
{
    const auto other = otherContent(tree);
    // Own content was removed first, so only the other content reaches these three limits.
    return countItems(other) <= SafeTreeReader::budgetItems &&
           mostProperties(other) <= SafeTreeReader::budgetProperties &&
           countBytes(other) <= SafeTreeReader::budgetBytes;
}

juce::ValueTree StateBudget::largestOwnContent(const juce::Identifier& rootType) const
{
    // A text of maxOwnValueBytes as JUCE writes it: marker, bytes, NUL.
    const auto largest = juce::String::repeatedString("x", static_cast<int>(maxOwnValueBytes) - 2);
    juce::ValueTree root(rootType);
    for (const auto& name : layout.rootProperties)
        root.setProperty(name, largest, nullptr);
    // One PARAM child per parameter, with a double value, in the form isOwnParameterChild accepts.
    for (const auto& id : layout.parameterIds)
    {
        juce::ValueTree child(parameterType);
        child.setProperty(idProperty, id, nullptr);
        child.setProperty(valueProperty, 0.0, nullptr);
        root.appendChild(child, nullptr);
    }
    if (layout.ownChildType.isValid())
    {
        juce::ValueTree own(layout.ownChildType);
        for (const auto& name : layout.ownChildProperties)
            own.setProperty(name, largest, nullptr);
        root.appendChild(own, nullptr);
    }
    return root;
}

int StateBudget::countItems(const juce::ValueTree& tree)
{
    // One item for the tree and one per property, plus array elements and children. Example: a
    // root with two properties, one an array of three numbers, and one empty child counts 1 + 2 +
    // 3 + 1 = 7.
    int items = 1 + tree.getNumProperties();
    for (int i = 0; i < tree.getNumProperties(); ++i)
        items += itemsIn(tree[tree.getPropertyName(i)]);
    for (const auto& child : tree)
        items += countItems(child);
    return items;
}

int StateBudget::mostProperties(const juce::ValueTree& tree)
{
    int most = tree.getNumProperties();
    for (const auto& child : tree)
        most = std::max(most, mostProperties(child));
    return most;
}

std::size_t StateBudget::countBytes(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    return stream.getDataSize();
}

} // namespace vq::jp
