#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace vq::jp::orvane3 {

class OrvaneAudioProcessor;

/**
 * The factory presets shipped with the plug-in: starting points for common
 * mixing and mastering jobs, written at build time by setting parameters on a
 * real processor and saving it, so they always load in the version they ship
 * with. Each preset lists only what differs from a fresh instance.
 *
 * Threads: message thread (they drive a processor).
 */
struct FactoryPreset
{
    /** Path below the factory folder, without the ".vqp" extension ("Mixing/Vocal Control"). */
    juce::String path;
    /** Parameter identifier and value in the parameter's own units (dB, ratio, ms, %, 0/1). */
    std::vector<std::pair<juce::String, float>> parameters;
    /** "Data" property and value in its stored form ("1;1;1;1;1", true, 2). */
    std::vector<std::pair<juce::Identifier, juce::var>> data;
};

/** Every factory preset, in the order they are written. */
const std::vector<FactoryPreset>& factoryPresets();

/**
 * Sets a preset's parameters and "Data" properties on a processor, raising a
 * time pair's Max before its Min where needed so the Min/Max limiter holds
 * nothing back. Returns the identifiers of the parameters whose value did not
 * stick (empty when all did).
 */
juce::StringArray applyFactoryPreset(OrvaneAudioProcessor& processor, const FactoryPreset& preset);

} // namespace vq::jp::orvane3
