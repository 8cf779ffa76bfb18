/*
 * Runs the callbacks stored under a property's name whenever that property of the watched tree
 * changes, with the listener registered for the object's whole lifetime.
 */
#include "orvane3/state/ValueTreePropertyChangedCallbacks.h"

namespace vq::jp::orvane3 {

ValueTreePropertyChangedCallbacks::ValueTreePropertyChangedCallbacks(juce::ValueTree& tree) : watched(tree)
{
    watched.addListener(this);
}

ValueTreePropertyChangedCallbacks::~ValueTreePropertyChangedCallbacks()
{
    watched.removeListener(this);
}

void ValueTreePropertyChangedCallbacks::add(std::initializer_list<juce::Identifier> ids,
                                            const std::function<void()>& callback)
{
    for (const auto& id : ids)
        emplace(id, callback);
}

void ValueTreePropertyChangedCallbacks::valueTreePropertyChanged(juce::ValueTree& tree,
                                                                 const juce::Identifier& property)
{
    // Listeners also hear changes to child trees, so this check drops them.
    if (tree != watched)
        return;
    // A multimap keeps equal keys in insertion order, so callbacks run in the order they were
    // added.
    const auto [first, last] = equal_range(property);
    for (auto it = first; it != last; ++it)
        if (it->second)
            it->second();
}

} // namespace vq::jp::orvane3
