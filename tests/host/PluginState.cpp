#include "PluginState.h"

namespace vq::test {
namespace {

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
        const juce::String key(":StateString> \"");
        const auto start = turtle.indexOf(key);
        const auto end = start < 0 ? -1 : turtle.indexOfChar(start + key.length(), '"');
        if (end < 0 || !blob.fromBase64Encoding(turtle.substring(start + key.length(), end)) || !editBlob(blob, edit))
            return false;
        turtle = turtle.substring(0, start + key.length()) + blob.toBase64Encoding() + turtle.substring(end);
        hostState.replaceAll(turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    }
    instance.setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    return true;
}

void setParameterInTree(juce::ValueTree& tree, const juce::String& id, float value)
{
    tree.getChildWithProperty("id", id).setProperty("value", value, nullptr);
}

} // namespace vq::test
