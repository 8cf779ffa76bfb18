#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vq::test {

/**
 * Sets the wrapper type the host check sees, as a plug-in format's entry point does, for the life of the
 * object. This binary lives in a folder named "Wexrod", so a VST3 wrapper type is granted the band outputs.
 */
struct ScopedWrapperType
{
    explicit ScopedWrapperType(juce::AudioProcessor::WrapperType type)
        : previous(juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    }
    ~ScopedWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }
    ScopedWrapperType(const ScopedWrapperType&) = delete;
    ScopedWrapperType& operator=(const ScopedWrapperType&) = delete;

    juce::AudioProcessor::WrapperType previous;
};

} // namespace vq::test
