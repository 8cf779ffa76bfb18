// orvane3-factory-presets OUTPUT_FOLDER: writes the factory presets as .vqp files below OUTPUT_FOLDER (sub-folders
// as the presets' paths say), each from a fresh processor with the preset's settings, saved by the processor itself.
// Runs at build time: HOME points at an empty temporary folder meanwhile, so the builder's own settings and default
// preset never reach the files.
#include "FactoryPresets.h"

#include "orvane3/OrvaneAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

int writePresets(const juce::File& folder)
{
    using namespace vq::jp::orvane3;

    // Presets that no longer exist must not linger in the folder the install copies.
    for (const auto& stale : folder.findChildFiles(juce::File::findFiles, true, "*.vqp"))
        stale.deleteFile();

    for (const auto& preset : factoryPresets())
    {
        const auto file = folder.getChildFile(preset.path + OrvaneAudioProcessor::presetExtension);
        if (!file.getParentDirectory().createDirectory())
        {
            std::cerr << "cannot create " << file.getParentDirectory().getFullPathName() << '\n';
            return 1;
        }
        OrvaneAudioProcessor processor;
        if (const auto failed = applyFactoryPreset(processor, preset); !failed.isEmpty())
        {
            std::cerr << preset.path << ": values that did not stick: " << failed.joinIntoString(", ") << '\n';
            return 1;
        }
        if (!processor.savePresetFile(file.getFullPathName(), false))
        {
            std::cerr << "cannot write " << file.getFullPathName() << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvane3-factory-presets OUTPUT_FOLDER\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    std::string home = (std::filesystem::temp_directory_path() / "orvane3-factory-presets-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = writePresets(folder);
    }
    std::filesystem::remove_all(home);
    return result;
}
