/*
 * Finds the factory presets and the manual relative to the binary's path. The constructor
 * classifies the folders around the binary once into a layout, and dataFolder turns that layout
 * into the folder that holds the files; both public lookups build their paths from it. An empty
 * File stands for an unknown binary, and both lookups then return an empty File.
 */
#include "jp/plugin/ShippedFiles.h"

#include "jp/plugin/LoadedBinary.h"

namespace vq::jp {
namespace {

juce::String nameWithoutBlanks()
{
    return juce::String(JucePlugin_Name).removeCharacters(" ");
}

juce::String manualFileName()
{
    return nameWithoutBlanks().toLowerCase() + "-manual.pdf";
}

} // namespace

ShippedFiles::ShippedFiles(const juce::File& binaryFile) : binary(binaryFile), layout(layoutOf(binaryFile)) {}

ShippedFiles ShippedFiles::ofLoadedBinary()
{
    const auto path = LoadedBinary::path();
    // An empty path gives a default File, which the lookups treat as an unknown binary.
    return ShippedFiles(path.empty() ? juce::File() : juce::File(juce::String::fromUTF8(path.c_str())));
}

ShippedFiles::Layout ShippedFiles::layoutOf(const juce::File& binaryFile)
{
    const auto folder = binaryFile.getParentDirectory();
    // For Name.vst3/Contents/x86_64-linux/Name.so, folder is x86_64-linux and contents is
    // Contents, whose parent ends in .vst3.
    const auto contents = folder.getParentDirectory();
    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension(".vst3"))
        return Layout::vst3Bundle;
    if (folder.hasFileExtension(".lv2"))
        return Layout::lv2Bundle;
    return Layout::program;
}

juce::File ShippedFiles::dataFolder() const
{
    const auto folder = binary.getParentDirectory();
    switch (layout)
    {
    case Layout::vst3Bundle:
        // Resources sits beside the architecture folder, inside Contents.
        return folder.getSiblingFile("Resources");
    case Layout::lv2Bundle:
        return folder;
    case Layout::program:
        break;
    }
    // For a program, the share folder sits beside the binary's folder, for example PREFIX/bin
    // gives PREFIX/share.
    return folder.getSiblingFile("share");
}

juce::File ShippedFiles::factoryPresetFolder() const
{
    if (binary == juce::File())
        return {};
    // Only the program layout nests the presets under a vendor folder and the plug-in's name.
    if (layout == Layout::program)
        return dataFolder().getChildFile("Vorquell/Factory Presets").getChildFile(nameWithoutBlanks());
    return dataFolder().getChildFile("Factory Presets");
}

juce::File ShippedFiles::manual() const
{
    if (binary == juce::File())
        return {};
    if (layout == Layout::program)
        return dataFolder()
            .getChildFile("doc")
            .getChildFile(nameWithoutBlanks().toLowerCase())
            .getChildFile(manualFileName());
    return dataFolder().getChildFile(manualFileName());
}

} // namespace vq::jp
