#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vq::jp::orvane3 {

/** A tree listener that only cares about property changes: every other callback does nothing. */
class ValueTreeImplementedListener : public juce::ValueTree::Listener
{
public:
    ~ValueTreeImplementedListener() override = default;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override = 0;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    void valueTreeRedirected(juce::ValueTree&) override {}
};

} // namespace vq::jp::orvane3
