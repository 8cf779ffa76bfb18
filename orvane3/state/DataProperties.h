#pragma once

#include "orvane3/state/StateProperty.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vq::jp {
class IPlugin;
}

namespace vq::jp::orvane3 {

/**
 * The fifteen bindings of the "Data" tree: everything the product keeps in its
 * state besides the host parameters. bindAll renews them whenever a state is
 * installed. The three editor-only properties ("controls_stretched",
 * "settings_stretched", "is_output_meter_labels_diff_mode") never go through
 * the undo manager and survive preset loads and A/B swaps; every other one is
 * written through the processor's undo manager.
 *
 * Threads: message thread, or a host thread holding the message-manager lock.
 */
class DataProperties
{
public:
    static const juce::Identifier dataType;

    explicit DataProperties(IPlugin& owner) : processor(owner) {}

    /** The names of the three editor-only properties. */
    static const juce::Array<juce::Identifier>& guiOnlyPropertyIds();

    /** The names of all fifteen properties, in the order they are bound. */
    static const juce::Array<juce::Identifier>& propertyIds();

    /**
     * Binds every property to the "Data" child (or to no tree when it is
     * invalid), in the fixed order, writing missing ones and announcing present
     * ones.
     */
    void bindAll(const juce::ValueTree& data);

    /**
     * The crossover frequencies in Hz, each clamped to its range, and each one
     * raised to at least 2^(1/3) times the one below it where both bands it
     * separates have enabled bands on their sides (BandLayout). The stored text
     * is not changed.
     */
    CrossoverList getCrossovers() const;

    /** "bands_enabled", with no band enabled counting as all enabled. */
    BandFlags getEnabledBands() const;

    /** The bands both soloed ("bands_solo_active") and enabled (getEnabledBands), LF … HF. */
    BandFlags getSoloedBands() const;

    StateProperty<bool> controlsStretched;
    StateProperty<bool> settingsStretched;
    StateProperty<bool> outputMeterLabelsDiffMode;
    StateProperty<BandFlags> bandsLinked;
    StateProperty<bool> bandsLinkedOnOff;
    StateProperty<BandFlags> bandsEnabled;
    StateProperty<BandFlags> bandsSoloActive;
    StateProperty<CrossoverList> crossovers;
    StateProperty<int> filterType;
    StateProperty<bool> slopeType;
    StateProperty<int> lufsType;
    StateProperty<bool> topology;
    StateProperty<bool> centerSide;
    StateProperty<bool> centerSideLink;
    StateProperty<bool> offlineRenderMasterQ;

private:
    IPlugin& processor;
};

} // namespace vq::jp::orvane3
