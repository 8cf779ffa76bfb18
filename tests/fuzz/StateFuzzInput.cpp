/*
 * Checks the processor's readers of untrusted state. stateProblem looks at the live parameter
 * values, then saves the state, reads it back with SafeTreeReader, and checks its parameter
 * children and the properties of its Data child. StateFuzzInput::run first parses the input with
 * SafeTreeReader alone and requires a byte-exact round trip. It then restores the input as a host
 * would and checks the processor, saves and restores it again and requires the same bytes, and
 * finally loads the same bytes as a preset file and checks once more. One processor serves every
 * input, so each step starts from whatever an earlier input left.
 */
#include "fuzz/StateFuzzInput.h"

#include "jp/readers/SafeTreeReader.h"

#include <cmath>
#include <fstream>
#include <type_traits>
#include <vector>

namespace vq::test {
namespace {

using jp::SafeTreeReader;
using jp::orvane3::DataProperties;

// Uses the ValueTree binary form, so two trees can be compared byte for byte.
juce::MemoryBlock bytesOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    return stream.getMemoryBlock();
}

juce::MemoryBlock savedState(juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

bool finiteInside(double value, const juce::NormalisableRange<float>& range)
{
    return std::isfinite(value) && value >= range.start && value <= range.end;
}

// Tallies saved children per parameter index. A child whose "id" names no parameter is skipped, so
// extra unrelated children pass.
std::string parameterChildrenProblem(jp::orvane3::OrvaneAudioProcessor& processor, const juce::ValueTree& tree)
{
    std::vector<int> children(static_cast<size_t>(processor.getParameters().size()), 0);
    for (const auto& child : tree)
    {
        auto* parameter = processor.parameterState.getParameter(child["id"].toString());
        if (parameter == nullptr)
            continue;
        const auto name = parameter->paramID.toStdString();
        const auto& value = child["value"];
        // Well-formed means a PARAM with just two properties, "id" and "value", no children, and a
        // numeric value. A value stored as the text "0.5" fails.
        if (!child.hasType("PARAM") || child.getNumProperties() != 2 || child.getNumChildren() != 0 ||
            !(value.isDouble() || value.isInt() || value.isInt64()))
            return "a saved child naming " + name +
                   " is no well-formed PARAM child: " + child.toXmlString().toStdString();
        if (!finiteInside(static_cast<double>(value), parameter->getNormalisableRange()))
            return "the saved value of " + name + " is " + value.toString().toStdString();
        // A second child for the same parameter fails here, even if both are well-formed.
        if (++children[static_cast<size_t>(parameter->getParameterIndex())] > 1)
            return "the saved state names " + name + " twice";
    }
    // Each parameter needs exactly one child. The message names it by index.
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] != 1)
            return "the saved state has no child for parameter " + std::to_string(i);
    return {};
}

} // namespace

std::string stateProblem(jp::orvane3::OrvaneAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*>(parameter);
        // getValue is normalised to 0..1. convertFrom0to1 maps it to the plain range before the
        // bounds check; for a linear 0 to 10 range, 0.5 becomes 5.
        const double value = ranged->convertFrom0to1(ranged->getValue());
        if (!finiteInside(value, ranged->getNormalisableRange()))
            return ranged->paramID.toStdString() + " is " + juce::String(value).toStdString();
    }

    const auto saved = savedState(processor);
    // The live state's type is passed as the expected root type.
    const auto tree = SafeTreeReader::read(saved.getData(), saved.getSize(), processor.getLiveState().getType());
    if (!tree.isValid())
        return "the saved state does not read back";
    if (auto problem = parameterChildrenProblem(processor, tree); !problem.empty())
        return problem;

    const auto data = tree.getChildWithName(DataProperties::dataType);
    if (!data.isValid())
        return "the saved state has no Data child";
    const auto& d = processor.dataProperties;
    // Whether the stored var reads is decided by the StateKind of the binding's value type;
    // decay_t strips the const and reference that get() may return. A missing property gives a
    // null pointer and counts as unreadable.
    const auto readable = [&data](const auto& binding) {
        using Kind = jp::orvane3::StateKind<std::decay_t<decltype(binding.get())>>;
        const auto* stored = data.getPropertyPointer(binding.getName());
        return stored != nullptr && Kind::fromVar(*stored).has_value();
    };
    // Only these fifteen bindings are checked; a new binding is not covered until it is added
    // here.
    if (!(readable(d.controlsStretched) && readable(d.settingsStretched) && readable(d.outputMeterLabelsDiffMode) &&
          readable(d.bandsLinked) && readable(d.bandsLinkedOnOff) && readable(d.bandsEnabled) &&
          readable(d.bandsSoloActive) && readable(d.crossovers) && readable(d.filterType) && readable(d.slopeType) &&
          readable(d.lufsType) && readable(d.topology) && readable(d.centerSide) && readable(d.centerSideLink) &&
          readable(d.offlineRenderMasterQ)))
        return "a saved Data property is missing or unreadable";
    return {};
}

// Uses processor, which is declared before presetFile and so is already constructed; swapping the
// two members would break this.
StateFuzzInput::StateFuzzInput()
    : presetFile(juce::File(processor.getPresetFolder()).getChildFile("Fuzzed").withFileExtension(".vqp"))
{
    // std::ofstream in run cannot open the file unless its folder exists.
    presetFile.getParentDirectory().createDirectory();
}

std::string StateFuzzInput::run(const std::uint8_t* data, std::size_t size)
{
    const auto& type = processor.getLiveState().getType();
    const auto tree = SafeTreeReader::parse(data, size, type);
    // Refusal is fine when it gives a reason. The run continues either way, since the restore and
    // the preset load must also cope with bytes the reader refuses.
    if (!tree.has_value() && tree.problem().describe().isEmpty())
        return "a refused input gives no reason";
    if (tree.has_value())
    {
        // The tree is written, read and written again, and must give identical bytes.
        const auto written = bytesOf(*tree);
        const auto again = SafeTreeReader::read(written.getData(), written.getSize(), type);
        if (!again.isValid() || bytesOf(again) != written)
            return "a tree the reader made does not read back to the same bytes";
    }

    // The raw input is restored whatever the reader alone made of it.
    processor.setStateInformation(data, static_cast<int>(size));
    if (auto problem = stateProblem(processor); !problem.empty())
        return "after a restore: " + problem;
    // Restoring its own save and saving again must be stable.
    const auto saved = savedState(processor);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (savedState(processor) != saved)
        return "a saved state restored and saved again differs";

    {
        // Rewritten in place: a new file per input would cost a block discard per input on some file systems. Not
        // through JUCE's FileOutputStream, which syncs the file to the disk when it closes: on a busy disk that
        // was most of the time an input took.
        std::ofstream stream(presetFile.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        // The file is truncated on reuse, so no bytes from an earlier, longer input remain.
        if (!stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)).flush())
            return "cannot write the preset file";
    }
    processor.loadPresetFile(presetFile.getFullPathName());
    if (auto problem = stateProblem(processor); !problem.empty())
        return "after a preset load: " + problem;
    return {};
}

} // namespace vq::test
