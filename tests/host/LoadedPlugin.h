#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vq::test {

enum class Format
{
    vst3,
    lv2
};

const char* toString(Format format);

/** An instance of the built plug-in in the given format, made the way a host makes it; null on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format, double sampleRate = 44100.0, int blockSize = 512,
                                                      juce::String* error = nullptr);

/** The host's parameter of that identifier or name (wrappers add their own, such as "Bypass"). */
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);

/** The plug-in's own parameters in host order, without the wrapper's additions. */
juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& instance);

/**
 * Runs one block of silence: an LV2 plug-in tells its host about parameter values only from its
 * processing call, so a host sees a restored state after the next block.
 */
void runOneBlock(juce::AudioPluginInstance& instance);

constexpr const char* reportBusesArgument = "--report-vst3-output-buses";
/** Loads the VST3 and returns how many output buses it offers to this process. */
int reportVst3OutputBuses();

} // namespace vq::test
