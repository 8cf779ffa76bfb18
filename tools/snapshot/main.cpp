// orvane3-snapshot [--width N] [--stretched] OUTPUT.png
// Paints the plug-in's editor, as a host would open it (processor and editor, no audio device), into a PNG
// of the window's size: N pixels wide (default: the editor's base width of 800) and as high as its aspect
// ratio makes it; with --stretched, with the band controls expanded ("controls_stretched"). Runs in a
// temporary HOME, so the user's settings are neither read nor changed.
#include "snapshot/EditorSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce {
// JUCE's step of its dispatch loop on Linux; the shared code is built without modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

int usage()
{
    std::cerr << "usage: orvane3-snapshot [--width N] [--stretched] OUTPUT.png   (N from 100 to 4000, default 800)\n";
    return 2;
}

int snapshot(int width, bool stretched, const juce::File& output)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* plugin = dynamic_cast<vq::jp::IPlugin*>(processor.get());
    if (plugin == nullptr)
    {
        std::cerr << "orvane3-snapshot: the plug-in has no framework processor\n";
        return 1;
    }
    // Whatever the processor posted while it was built (asynchronous updates) is delivered first.
    if (stretched)
        plugin->getLiveState().getChildWithName("Data").setProperty("controls_stretched", true, nullptr);
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {}

    const auto image = orvane3::snapshot::renderEditor(*plugin, width);
    if (!image.isValid())
    {
        std::cerr << "orvane3-snapshot: the plug-in made no editor\n";
        return 1;
    }
    output.deleteFile();
    juce::FileOutputStream stream(output);
    juce::PNGImageFormat png;
    if (stream.failedToOpen() || !png.writeImageToStream(image, stream))
    {
        std::cerr << "orvane3-snapshot: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 800;
    bool stretched = false;
    std::string outputPath;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--width" && i + 1 < argc)
        {
            char* end = nullptr;
            const auto value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 100 || value > 4000)
                return usage();
            width = static_cast<int>(value);
        }
        else if (argument == "--stretched")
            stretched = true;
        else if (outputPath.empty() && !argument.empty() && argument[0] != '-')
            outputPath = argument;
        else
            return usage();
    }
    if (outputPath.empty())
        return usage();
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(outputPath));

    std::string home = (std::filesystem::temp_directory_path() / "orvane3-snapshot-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
    {
        std::cerr << "orvane3-snapshot: cannot make a temporary HOME\n";
        return 1;
    }
    const auto status = snapshot(width, stretched, output);
    std::filesystem::remove_all(home);
    return status;
}
