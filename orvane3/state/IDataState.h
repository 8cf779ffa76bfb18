#pragma once

#include "orvane3/state/DataProperties.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vq::jp::orvane3 {

/**
 * The product's "Data" state as its helpers and panels see it: the typed
 * bindings of the fifteen properties, and the tree to listen to. The tree is
 * one object for the processor's whole life that always refers to the current
 * "Data" child, so a listener registered on it follows every installed state
 * (host restore, preset, A/B swap).
 *
 * Implemented by OrvaneAudioProcessor; used by AudioThreadData,
 * GlobalSettingsUpdater, CSMenuBarItem, SettingsBox, FooterBox and
 * OrvaneEditor. The implementer outlives its users.
 *
 * Threads: message thread, or a host thread holding the message-manager lock.
 */
class IDataState
{
public:
    virtual ~IDataState() = default;

    virtual DataProperties& getDataProperties() noexcept = 0;
    /** The current "Data" child; register tree listeners here. */
    virtual juce::ValueTree& getDataTree() noexcept = 0;
};

} // namespace vq::jp::orvane3
