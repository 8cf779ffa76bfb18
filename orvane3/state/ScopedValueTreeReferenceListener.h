#pragma once

#include "orvane3/state/ValueTreeImplementedListener.h"

namespace vq::jp::orvane3 {

/**
 * A tree listener that registers itself on a tree held by someone else for as
 * long as it lives. It keeps a reference to that juce::ValueTree object, not a
 * copy, so when the owner points its tree at a newly installed state the
 * listener follows. Every callback does nothing until a subclass overrides it.
 *
 * Threads: the tree's thread (message thread); the tree must outlive the listener.
 */
class ScopedValueTreeReferenceListener : public ValueTreeImplementedListener
{
public:
    explicit ScopedValueTreeReferenceListener(juce::ValueTree& listenedTree);
    ~ScopedValueTreeReferenceListener() override;

    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override;

protected:
    juce::ValueTree& tree;

private:
    JUCE_DECLARE_NON_COPYABLE(ScopedValueTreeReferenceListener)
};

} // namespace vq::jp::orvane3
