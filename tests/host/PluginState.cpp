#include "PluginState.h"

namespace vq::test {
namespace {

const juce::String stateStringKey(":StateString> \"");

bool editBlob(juce::MemoryBlock& blob, const std::function<void(juce::ValueTree&)>& edit)
{
    auto tree = juce::ValueTree::readFromData(blob.getData(), blob.getSize());
    if (!tree.isValid())
        return false;
    edit(tree);
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    blob = stream.getMemoryBlock();
    return true;
}

} // namespace

bool editPluginState(juce::AudioPluginInstance& instance, Format format,
                     const std::function<void(juce::ValueTree& tree)>& edit)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    juce::MemoryBlock blob;

    if (format == Format::vst3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        if (component == nullptr || !blob.fromBase64Encoding(component->getAllSubText().trim()) ||
            !editBlob(blob, edit))
            return false;
        component->deleteAllTextElements();
        component->addTextElement(blob.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary(*xml, hostState);
    }
    else
    {
        auto turtle = hostState.toString();
        const auto start = turtle.indexOf(stateStringKey);
        const auto end = start < 0 ? -1 : turtle.indexOfChar(start + stateStringKey.length(), '"');
        if (end < 0 || !blob.fromBase64Encoding(turtle.substring(start + stateStringKey.length(), end)) ||
            !editBlob(blob, edit))
            return false;
        turtle = turtle.substring(0, start + stateStringKey.length()) + blob.toBase64Encoding() + turtle.substring(end);
        hostState.replaceAll(turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    }
    instance.setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    return true;
}

void setParameterInTree(juce::ValueTree& tree, const juce::String& id, float value)
{
    tree.getChildWithProperty("id", id).setProperty("value", value, nullptr);
}

void makeRendererNeutral(juce::ValueTree& tree)
{
    struct Row
    {
        const char* suffix;
        float value;
    };
    const Row bandRows[] = {{" Volume", 0.0f},       {" Threshold", 0.0f},    {" Ratio", 1.0f},
                            {" Attack Min", 300.0f}, {" Attack Max", 400.0f}, {" Release Min", 300.0f},
                            {" Release Max", 400.0f}};
    for (auto child : tree)
        for (const auto& row : bandRows)
            if (child.getProperty("id").toString().endsWith(row.suffix))
                child.setProperty("value", row.value, nullptr);
    for (const auto* id : {"InputGain", "OutputGain", "Global Band Trim", "Detection", "Channel Link", "Weighting",
                           "Parallel Mode", "Auto Gain"})
        setParameterInTree(tree, id, 0.0f);
}

juce::String lv2StateString(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    const auto turtle = hostState.toString();
    const auto start = turtle.indexOf(stateStringKey);
    const auto end = start < 0 ? -1 : turtle.indexOfChar(start + stateStringKey.length(), '"');
    return end < 0 ? juce::String() : turtle.substring(start + stateStringKey.length(), end);
}

juce::ValueTree treeOfLv2StateString(const juce::String& stateString)
{
    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding(stateString))
        return {};
    return juce::ValueTree::readFromData(blob.getData(), blob.getSize());
}

} // namespace vq::test
