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

/**
 * An LV2 host state of the instance's with `text` in place of its state string, whatever the text holds,
 * installed with setStateInformation. False when the host's state cannot be taken apart.
 */
bool setLv2StateString(juce::AudioPluginInstance& instance, const juce::String& text);

/** Sets the "value" of the PARAM child with that parameter identifier. */
void setParameterInTree(juce::ValueTree& tree, const juce::String& id, float value);

/**
 * The renderer's neutral per-block settings (orvane3-render without --set): every band at ratio 1,
 * threshold 0 dB, volume 0 dB, attack 300 to 400 ms, release 300 to 400 ms; gains and trim 0 dB;
 * detection, channel link and weighting 0 %; parallel mode and auto gain off. With them, the plug-in and
 * the renderer (given the plug-in's static settings) produce the same audio.
 */
void makeRendererNeutral(juce::ValueTree& tree);

/** The LV2 state string (JUCE's base64 of the state blob) of an LV2 instance's current state; empty if none. */
juce::String lv2StateString(juce::AudioPluginInstance& instance);

/** The state tree inside an LV2 state string (invalid if it holds none). */
juce::ValueTree treeOfLv2StateString(const juce::String& stateString);

} // namespace vq::test
