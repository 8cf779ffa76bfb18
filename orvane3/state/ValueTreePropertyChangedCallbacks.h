#pragma once

#include "orvane3/state/ValueTreeImplementedListener.h"

#include <functional>
#include <initializer_list>
#include <map>

namespace vq::jp::orvane3 {

/**
 * Callbacks keyed by property name, run when that property of the watched tree
 * itself changes (not a child's or the parent's), in the order they were
 * added. Watching a tree member that is later pointed at another tree follows
 * it there. Threads: the thread that changes the property (message thread, or
 * a host thread holding the message-manager lock while it installs a state).
 */
class ValueTreePropertyChangedCallbacks : public ValueTreeImplementedListener,
                                          public std::multimap<juce::Identifier, std::function<void()>>
{
public:
    explicit ValueTreePropertyChangedCallbacks(juce::ValueTree& watched);
    ~ValueTreePropertyChangedCallbacks() override;

    /** Stores a copy of the callback under every name; it runs once for each of them that changes. */
    void add(std::initializer_list<juce::Identifier> ids, const std::function<void()>& callback);

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    juce::ValueTree& watched;
};

} // namespace vq::jp::orvane3
