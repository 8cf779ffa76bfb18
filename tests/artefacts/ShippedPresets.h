#pragma once

#include "FactoryPresets.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <juce_core/juce_core.h>

namespace vq::test {

/** The files below a folder as paths relative to it, sorted; empty for a folder that is not there. */
inline juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*"))
        paths.add(file.getRelativePathFrom(folder));
    paths.sort(false);
    return paths;
}

/** The factory presets this build defines, as the files they are written to, sorted. */
inline juce::StringArray factoryPresetFiles()
{
    juce::StringArray paths;
    for (const auto& preset : jp::orvane3::factoryPresets())
        paths.add(preset.path + jp::orvane3::OrvaneAudioProcessor::presetExtension);
    paths.sort(false);
    return paths;
}

} // namespace vq::test
