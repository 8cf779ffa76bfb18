/*
 * Reads or replaces the plug-in's own blob inside a hosted instance's state. takeApart decodes the
 * blob and records in a HostState where it sits: for VST3, the base64 text of the IComponent
 * element in JUCE's XML; for LV2, the quoted base64 after the state-string key in the Turtle.
 * putTogether splices new text into that same place and hands the whole state back with
 * setStateInformation, so it is only called after takeApart succeeds. The tree helpers change
 * PARAM children by their "id" property.
 */
#include "PluginState.h"

#include <cstdint>
#include <cstring>

namespace vq::test {
namespace {

// The key ends with the opening quote, so the base64 starts right after a match and ends at the
// next quote, since base64 holds no quote character.
constexpr const char* stateStringKey = ":StateString> \"";

/** The host's state and where the plug-in's blob sits in it (VST3: the component text; LV2: the state string). */
struct HostState
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> xml; // VST3
    juce::String turtle;                   // LV2
    // Indices into turtle, from just past the opening quote up to the closing quote; both stay -1
    // when the key is absent.
    int start = -1, end = -1;              // LV2: the base64 text of the blob
};

bool takeApart(juce::AudioPluginInstance& instance, Format format, HostState& host, juce::MemoryBlock& blob)
{
    instance.getStateInformation(host.bytes);
    if (format == Format::vst3)
    {
        host.xml = juce::AudioProcessor::getXmlFromBinary(host.bytes.getData(), static_cast<int>(host.bytes.getSize()));
        auto* component = host.xml != nullptr ? host.xml->getChildByName("IComponent") : nullptr;
        return component != nullptr && blob.fromBase64Encoding(component->getAllSubText().trim());
    }
    host.turtle = host.bytes.toString();
    const juce::String key(stateStringKey);
    const auto start = host.turtle.indexOf(key);
    // Example: the 15-character key found at index 100 puts the start at 115, and the end at the
    // first quote from there.
    host.start = start < 0 ? -1 : start + key.length();
    host.end = start < 0 ? -1 : host.turtle.indexOfChar(host.start, '"');
    return host.end >= 0 && blob.fromBase64Encoding(host.turtle.substring(host.start, host.end));
}

/** Installs the host state with `text` in place of the blob (VST3: the IComponent text; LV2: the state string). */
void putTogether(juce::AudioPluginInstance& instance, Format format, HostState& host, const juce::String& text)
{
    if (format == Format::vst3)
    {
        auto* component = host.xml->getChildByName("IComponent");
        // Clearing the old text children first keeps the old base64 from being joined to the new
        // text.
        component->deleteAllTextElements();
        component->addTextElement(text);
        juce::AudioProcessor::copyXmlToBinary(*host.xml, host.bytes);
    }
    else
    {
        // Everything up to the opening quote and from the closing quote on is kept, so the quotes
        // and the rest of the Turtle stay as they were.
        const auto turtle = host.turtle.substring(0, host.start) + text + host.turtle.substring(host.end);
        host.bytes.replaceAll(turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    }
    instance.setStateInformation(host.bytes.getData(), static_cast<int>(host.bytes.getSize()));
}

/** The VST3 wrapper appends data of its own to the plug-in's blob: a tree, its size and "JUCEPrivateData". */
void dropWrapperData(juce::MemoryBlock& blob)
{
    const juce::String magic("JUCEPrivateData");
    const auto size = blob.getSize();
    const auto magicSize = static_cast<size_t>(magic.length());
    // A blob too short for the marker and the 16 bytes before it, or without the trailing marker,
    // is left whole.
    if (size < magicSize + 16 ||
        juce::String(static_cast<const char*>(blob.getData()) + size - magicSize, magicSize) != magic)
        return;
    std::uint64_t privateSize = 0;
    // The private size is the 8 bytes just before the marker, read in the machine's byte order.
    std::memcpy(&privateSize, static_cast<const char*>(blob.getData()) + size - magicSize - 8, 8);
    // Example: a 1000-byte blob with the 15-character marker and a private size of 200 loses 200 +
    // 16 + 15 bytes and keeps 769; a size too large leaves the blob unchanged.
    if (privateSize + magicSize + 16 <= size)
        blob.setSize(size - magicSize - 16 - static_cast<size_t>(privateSize));
}

} // namespace

bool pluginStateBlob(juce::AudioPluginInstance& instance, Format format, juce::MemoryBlock& blob)
{
    HostState host;
    if (!takeApart(instance, format, host, blob))
        return false;
    if (format == Format::vst3)
        dropWrapperData(blob);
    return true;
}

bool setPluginStateBlob(juce::AudioPluginInstance& instance, Format format, const juce::MemoryBlock& blob)
{
    HostState host;
    juce::MemoryBlock current;
    // The old blob is decoded only to locate it; the new one replaces the whole component text, so
    // for VST3 no wrapper data is added back.
    if (!takeApart(instance, format, host, current))
        return false;
    putTogether(instance, format, host, blob.toBase64Encoding());
    return true;
}

bool setLv2StateString(juce::AudioPluginInstance& instance, const juce::String& text)
{
    HostState host;
    juce::MemoryBlock current;
    if (!takeApart(instance, Format::lv2, host, current))
        return false;
    putTogether(instance, Format::lv2, host, text);
    return true;
}

bool editPluginState(juce::AudioPluginInstance& instance, Format format,
                     const std::function<void(juce::ValueTree& tree)>& edit)
{
    HostState host;
    juce::MemoryBlock blob;
    if (!takeApart(instance, format, host, blob))
        return false;
    // The plug-in's own output, read back by JUCE's reader: this is the test's side, not an untrusted input.
    auto tree = juce::ValueTree::readFromData(blob.getData(), blob.getSize());
    if (!tree.isValid())
        return false;
    edit(tree);
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    putTogether(instance, format, host, stream.getMemoryBlock().toBase64Encoding());
    return true;
}

void setParameterInTree(juce::ValueTree& tree, const juce::String& id, float value)
{
    // A missing id gives an invalid child, and setting a property on it changes nothing.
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
    // Matched by suffix, so every band's row gets the value whatever its prefix: "S HF Ratio" ends
    // with " Ratio" and becomes 1.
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
    const juce::String key(stateStringKey);
    const auto start = turtle.indexOf(key);
    const auto end = start < 0 ? -1 : turtle.indexOfChar(start + key.length(), '"');
    // The same search as takeApart, without decoding; a missing key or closing quote gives an
    // empty string.
    return end < 0 ? juce::String() : turtle.substring(start + key.length(), end);
}

juce::ValueTree treeOfLv2StateString(const juce::String& stateString)
{
    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding(stateString))
        return {};
    return juce::ValueTree::readFromData(blob.getData(), blob.getSize());
}

} // namespace vq::test
