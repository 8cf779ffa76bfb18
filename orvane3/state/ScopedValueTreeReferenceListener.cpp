/*
 * Adds the listener to the owner's tree object on construction and removes it on destruction, so
 * registration lasts exactly as long as the listener.
 */
#include "orvane3/state/ScopedValueTreeReferenceListener.h"

namespace vq::jp::orvane3 {

ScopedValueTreeReferenceListener::ScopedValueTreeReferenceListener(juce::ValueTree& listenedTree) : tree(listenedTree)
{
    tree.addListener(this);
}

ScopedValueTreeReferenceListener::~ScopedValueTreeReferenceListener()
{
    tree.removeListener(this);
}

// An empty body makes the class concrete; subclasses override it only when they react to changes.
void ScopedValueTreeReferenceListener::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) {}

} // namespace vq::jp::orvane3
