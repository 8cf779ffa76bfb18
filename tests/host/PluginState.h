#pragma once

#include "LoadedPlugin.h"

#include <functional>

namespace vq::test {

/**
 * Changes the plug-in's own state tree inside a hosted instance, as a saved
 * project with other settings would: the host's state is taken apart in the
 * format's own way (VST3: JUCE's XML around the component state; LV2: the
 * state string in Turtle), the tree is edited and put back with
 * setStateInformation. Returns false when the state cannot be taken apart.
 */
bool editPluginState(juce::AudioPluginInstance& instance, Format format,
                     const std::function<void(juce::ValueTree& tree)>& edit);

/**
 * The plug-in's own state blob inside the host's state (VST3: the component
 * state in JUCE's XML, up to the wrapper's private data; LV2: the state string),
 * and the other way: a host state of the instance's with `blob` in its place,
 * installed with setStateInformation, whatever the blob holds. False when the
 * host's state cannot be taken apart.
 */
bool pluginStateBlob(juce::AudioPluginInstance& instance, Format format, juce::MemoryBlock& blob);
bool setPluginStateBlob(juce::AudioPluginInstance& instance, Format format, const juce::MemoryBlock& blob);

/** Sets the "value" of the PARAM child with that parameter identifier. */
void setParameterInTree(juce::ValueTree& tree, const juce::String& id, float value);

} // namespace vq::test
