/*
 * Loads the built plug-in through JUCE's VST3 or LV2 hosting. It also offers helpers on the
 * instance: finding a parameter by name or ID, listing parameters other than "Bypass", running one
 * silent block, and counting VST3 output buses.
 */
#include "LoadedPlugin.h"

namespace vq::test {

const char* toString(Format format)
{
    // Any format other than vst3 is named "LV2".
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format, double sampleRate, int blockSize,
                                                      juce::String* error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        pluginFormat->findAllTypesForFile(types, juce::File(ORVANE3_VST3_BUNDLE).getFullPathName());
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        // The LV2 folder is scanned first so that the lookup by URI below can find the plug-in.
        pluginFormat->searchPathsForPlugins(juce::FileSearchPath(juce::File(ORVANE3_LV2_FOLDER).getFullPathName()),
                                            true, false);
        pluginFormat->findAllTypesForFile(types, ORVANE3_LV2_URI);
    }
    if (types.isEmpty())
    {
        if (error != nullptr)
            *error = "no plug-in found";
        return nullptr;
    }
    juce::String message;
    // Only the first description found is instantiated.
    auto instance = pluginFormat->createInstanceFromDescription(*types[0], sampleRate, blockSize, message);
    // error receives JUCE's message even when an instance is returned.
    if (error != nullptr)
        *error = message;
    return instance;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
    {
        // The name is compared first and then the hosted parameter ID; the first parameter in host
        // order that matches either one wins.
        if (parameter->getName(100) == name)
            return parameter;
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (withId->getParameterID() == name)
                return parameter;
    }
    return nullptr;
}

juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> own;
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(100) != "Bypass")
            own.add(parameter);
    return own;
}

void runOneBlock(juce::AudioPluginInstance& instance)
{
    constexpr int blockSize = 512;
    instance.prepareToPlay(44100.0, blockSize);
    // The buffer is sized for whichever of inputs and outputs is larger, since processBlock works
    // in place.
    juce::AudioBuffer<float> buffer(juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                    blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
    // The instance is left released, so a caller that processes again must prepare it again.
    instance.releaseResources();
}

int reportVst3OutputBuses()
{
    auto instance = loadPlugin(Format::vst3);
    // Returns -1 when the VST3 cannot be loaded.
    return instance == nullptr ? -1 : instance->getBusCount(false);
}

} // namespace vq::test
