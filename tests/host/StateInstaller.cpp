/*
 * Installs saved states as a host restoring a session and reports what the parameters show, with
 * the installs run in a child copy of the test binary. installInChild writes the reset bytes and
 * one file per case, starts the current executable with installStatesArgument, and parses its
 * standard output. In the child, installStates loads the plug-in and, for each case file in name
 * order, installs the reset, prints a "case" line, installs the case and prints an "installed"
 * line. asText must match how installInChild reads those lines back.
 */
#include "StateInstaller.h"

#include "Lv2Bundles.h"
#include "PluginState.h"
#include "Program.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vq::test {
namespace {

// The same block size serves for loading, preparing and each runBlock call.
constexpr int blockSize = 256;

void runBlock(juce::AudioPluginInstance& instance)
{
    // One buffer carries both inputs and outputs through processBlock, so it takes the larger
    // channel count. It is cleared so the block is silence.
    juce::AudioBuffer<float> buffer(
        juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
}

/** The state as text that reads back to the same floats. */
std::string asText(const InstalledState& state)
{
    char number[32];
    // Nine significant digits are enough for every float to read back exactly. The bypass comes
    // first, then each value after a space, as in "-1 0.5 0.25".
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(state.bypass));
    std::string text = number;
    for (const auto value : state.values)
    {
        std::snprintf(number, sizeof number, " %.9g", static_cast<double>(value));
        text += number;
    }
    return text;
}

} // namespace

// The bypass is always shown. Values are listed all when `other` is null, otherwise only at
// indices past the end of `other` or that differ.
std::string describe(const InstalledState& state, const InstalledState* other)
{
    std::string text = "bypass " + std::to_string(state.bypass) + ", values";
    for (size_t i = 0; i < state.values.size(); ++i)
        if (other == nullptr || i >= other->values.size() || other->values[i] != state.values[i])
            text += " [" + std::to_string(i) + "] " + std::to_string(state.values[i]);
    return text;
}

// The bypass stays -1 when there is no "Bypass" parameter; the values follow the order of
// ownParameters.
InstalledState installedState(juce::AudioPluginInstance& instance)
{
    InstalledState state;
    if (auto* bypass = findParameter(instance, "Bypass"))
        state.bypass = bypass->getValue();
    for (auto* parameter : ownParameters(instance))
        state.values.push_back(parameter->getValue());
    return state;
}

bool installHostState(juce::AudioPluginInstance& instance, Format format, const juce::MemoryBlock& bytes)
{
    // VST3 takes the bytes as a state blob; every other format takes them as text.
    const bool installed = format == Format::vst3 ? setPluginStateBlob(instance, format, bytes)
                                                  : setLv2StateString(instance, bytes.toString());
    // The block runs even when installing failed, and the install's result is still what is
    // returned.
    runBlock(instance);
    return installed;
}

InstallRun installInChild(Format format, const juce::MemoryBlock& reset,
                          const std::map<juce::String, juce::MemoryBlock>& cases, int timeoutMilliseconds)
{
    InstallRun run;
    WorkFolder work("orvane3-install-states");
    const auto folder = work / "cases";
    if (!folder.createDirectory() || !(work / "reset").replaceWithData(reset.getData(), reset.getSize()))
    {
        run.error = "cannot write the cases";
        return run;
    }
    for (const auto& [name, bytes] : cases)
        folder.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize());

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const auto child = runProgram(
        {self, installStatesArgument, toString(format), (work / "reset").getFullPathName(), folder.getFullPathName()},
        {}, timeoutMilliseconds);
    // Holds the case announced by the last "case" line that has not yet been followed by an
    // "installed" line.
    juce::String running;
    for (const auto& line : juce::StringArray::fromLines(child.output))
    {
        const auto tokens = juce::StringArray::fromTokens(line, " ", "");
        if (tokens.size() == 2 && tokens[0] == "case")
            running = tokens[1];
        else if (tokens.size() >= 3 && tokens[0] == "installed")
        {
            InstalledState state;
            // The tokens are "installed", the file name, the bypass and then each value, in the
            // order asText wrote them.
            state.bypass = std::strtof(tokens[2].toRawUTF8(), nullptr);
            for (int i = 3; i < tokens.size(); ++i)
                state.values.push_back(std::strtof(tokens[i].toRawUTF8(), nullptr));
            run.results[tokens[1]] = state;
            running.clear();
        }
    }
    // JUCE's ChildProcess reports a process killed by a signal as ending with status 0: every case must be reported.
    if (!child.finished)
        run.error = "the host was still running after " + juce::String(timeoutMilliseconds / 1000) + " s";
    else if (child.exitCode != 0 || run.results.size() != cases.size())
        run.error = "the host ended (status " + juce::String(child.exitCode) + ") after " +
                    juce::String(run.results.size()) + " of " + juce::String(cases.size()) + " cases";
    // When the child stopped between a "case" line and its "installed" line, the error names that
    // case.
    if (run.error.isNotEmpty() && running.isNotEmpty())
        run.error << ", installing " << running;
    return run;
}

// Exit statuses: 2 for bad arguments or an unreadable reset, 3 when the plug-in does not load, 4
// for an unreadable case or a failed reset, 5 for a failed case, and 0 when every case is done.
int installStates(const juce::StringArray& arguments)
{
    if (arguments.size() != 3)
        return 2;
    // Any format name other than VST3's is taken as LV2.
    const auto format = arguments[0] == toString(Format::vst3) ? Format::vst3 : Format::lv2;
    juce::MemoryBlock reset;
    if (!juce::File(arguments[1]).loadFileAsData(reset))
        return 2;
    auto instance = loadPlugin(format, 44100.0, blockSize);
    if (instance == nullptr)
        return 3;
    instance->prepareToPlay(44100.0, blockSize);
    // Only the folder's own files are used; sorting fixes the order the cases run in.
    auto files = juce::File(arguments[2]).findChildFiles(juce::File::findFiles, false, "*");
    files.sort();
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        // The reset is installed before every case, so each case starts from the same state.
        if (!file.loadFileAsData(bytes) || !installHostState(*instance, format, reset))
            return 4;
        std::printf("case %s\n", file.getFileName().toRawUTF8());
        // Flushed before the install, so the parent still sees which case was running if the
        // install kills or hangs the process.
        std::fflush(stdout);
        if (!installHostState(*instance, format, bytes))
            return 5;
        std::printf("installed %s %s\n", file.getFileName().toRawUTF8(), asText(installedState(*instance)).c_str());
        std::fflush(stdout);
    }
    instance->releaseResources();
    return 0;
}

} // namespace vq::test
