#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vq::test {

constexpr const char* writeJalvFilesArgument = "--write-jalv-files";
constexpr const char* writeOfflinePresetArgument = "--write-offline-preset";
constexpr const char* offlinePresetLabel = "Offline master";

/**
 * Writes what jalv-parameters.sh runs jalv with, each from the plug-in's own state with every parameter at
 * a value of its own (a different set each): the default preset "Default Setting.vqp" in the preset folder
 * under `home` (every instance loads it as it is made) with `expected-load.txt`, and the state folder
 * `state` (jalv -l) with `expected-state.txt`. An expected file has one line per parameter: its property
 * URI, its value and the tolerance.
 */
bool writeJalvFiles(const juce::File& folder);

/**
 * Makes the plug-in's state neutral like the renderer's per-block settings (makeRendererNeutral) with
 * "offline_render_master_Q" set: an offline render of it equals the renderer's at the master quality.
 */
void makeOfflineMaster(juce::ValueTree& tree);

/** Writes a preset bundle with that state, labelled offlinePresetLabel (for lv2file -P). */
bool writeOfflineMasterPreset(const juce::File& bundle);

} // namespace vq::test
