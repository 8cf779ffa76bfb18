/*
 * Feeds each input to the Standalone's settings checks as the file JUCE's PropertiesFile finds
 * from fixed options. run overwrites that file with the input, lets
 * StandaloneSettings::problemWith judge it, and only for a passed file loads it with
 * PropertiesFile, requires the holder's readers to accept any non-empty "filterState" and
 * "audioSetup", and restores a non-empty state into the processor, checked by stateProblem.
 * runFilterState wraps its input as the base64 "filterState" value of a holder-shaped document and
 * passes that text to run. The one processor keeps its state from input to input.
 */
#include "fuzz/StandaloneSettingsFuzzInput.h"

#include "fuzz/StateFuzzInput.h"
#include "jp/wrappers/StandaloneSettings.h"

#include <fstream>
#include <juce_data_structures/juce_data_structures.h>

namespace vq::test {
namespace {

// Called in the constructor for the file's path and again in run for the loader, so both sides
// must agree or PropertiesFile would open another file than the one just written.
juce::PropertiesFile::Options holderOptions()
{
    // As JUCE's Standalone application sets them on Linux.
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvane3";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options;
}

} // namespace

StandaloneSettingsFuzzInput::StandaloneSettingsFuzzInput() : file(holderOptions().getDefaultFile())
{
    // std::ofstream does not create folders; without this, every run would stop at "cannot write
    // the settings file".
    file.getParentDirectory().createDirectory();
}

std::string StandaloneSettingsFuzzInput::run(const std::uint8_t* data, std::size_t size)
{
    {
        // Not through JUCE's FileOutputStream, which syncs the file to the disk as it closes.
        std::ofstream stream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        // The inner block closes the stream before the check opens the file. Truncation keeps a
        // shorter input from ending in an earlier input's bytes.
        if (!stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)).flush())
            return "cannot write the settings file";
    }
    // A refusal that describes itself is a correct outcome and ends the run with no problem.
    if (const auto problem = jp::StandaloneSettings::problemWith(file); problem.isProblem())
        return problem.describe().isEmpty() ? "a refused file gives no reason" : std::string();

    // JUCE's own loader, as the application's settings load the file once the check has passed it.
    const juce::PropertiesFile settings(holderOptions());
    const auto state = jp::StandaloneSettings::filterState(settings);
    // An absent key reads as an empty value, so a missing state is not held against the check.
    if (settings.getValue("filterState").isNotEmpty() && !state.has_value())
        return "the file check passed a plug-in state the holder refuses";
    // The holder's reader signals a refused set-up with nullptr.
    if (settings.getValue("audioSetup").isNotEmpty() && jp::StandaloneSettings::audioSetup(settings) == nullptr)
        return "the file check passed a device set-up the holder refuses";
    // An empty state skips the restore.
    if (state.has_value() && !state->isEmpty())
    {
        processor.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
        if (auto problem = stateProblem(processor); !problem.empty())
            return "after a restore: " + problem;
    }
    return {};
}

std::string StandaloneSettingsFuzzInput::runFilterState(const std::uint8_t* data, std::size_t size)
{
    // What JUCE's PropertiesFile writes for the holder's values.
    juce::XmlElement root("PROPERTIES");
    // The device set-up is fixed, so only the plug-in state varies between inputs.
    auto* setup = root.createNewChildElement("VALUE");
    setup->setAttribute("name", "audioSetup");
    auto* device = setup->createNewChildElement("DEVICESETUP");
    device->setAttribute("deviceType", "ALSA");
    device->setAttribute("audioDeviceRate", 48000.0);
    auto* state = root.createNewChildElement("VALUE");
    state->setAttribute("name", "filterState");
    // Base64 turns any input bytes into attribute text, so the document stays well-formed whatever
    // the input.
    state->setAttribute("val", juce::MemoryBlock(data, size).toBase64Encoding());
    const auto text = root.toString();
    return run(reinterpret_cast<const std::uint8_t*>(text.toRawUTF8()), text.getNumBytesAsUTF8());
}

} // namespace vq::test
