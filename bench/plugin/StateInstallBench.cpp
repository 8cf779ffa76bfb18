// What installing a state costs at the reader's limits (SafeTreeReader's budget for what a state holds beside the
// plug-in's own content: 1 MiB, 8192 items, 256 properties per tree; depth 32, 255-byte names): the host's
// restore (setStateInformation: read, check, install, bind, re-read the current preset) and a preset load, for
// the plug-in's own state and for the widest, the most named, the longest, the deepest and a refused input the
// limits allow. An install must stay around 100 ms.
//
// Method: each input is built once from the plug-in's own randomised state; every iteration installs it into
// the same instance (the host's case: a project reloaded into a running plug-in). Wall time per install;
// "heapMiB" is what the parsed tree alone holds on the heap (glibc's mallinfo2 before and after a read).
#include "jp/readers/SafeTreeReader.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>
#include <map>
#include <string>

namespace {

using vq::jp::SafeTreeReader;
using vq::jp::orvane3::OrvaneAudioProcessor;

juce::MemoryBlock bytesOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    return stream.getMemoryBlock();
}

/** Trees, properties and array elements, as the reader counts them. */
int itemsOf(const juce::var& value)
{
    int items = 0;
    if (const auto* elements = value.getArray())
        for (const auto& element : *elements)
            items += 1 + itemsOf(element);
    return items;
}

int itemsOf(const juce::ValueTree& tree)
{
    int items = 1 + tree.getNumProperties();
    for (int i = 0; i < tree.getNumProperties(); ++i)
        items += itemsOf(tree[tree.getPropertyName(i)]);
    for (const auto& child : tree)
        items += itemsOf(child);
    return items;
}

/** The plug-in's own state with random settings, as a fresh instance saves it. */
juce::ValueTree ownState()
{
    OrvaneAudioProcessor processor;
    juce::Random random(11);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
    return processor.parameterState.copyState();
}

/** Adds children made by `make` until the next one would pass the item or the byte limit. */
juce::ValueTree grown(const std::function<juce::ValueTree(int index)>& make)
{
    auto tree = ownState();
    int items = itemsOf(tree);
    auto bytes = bytesOf(tree).getSize();
    for (int i = 0;; ++i)
    {
        auto child = make(i);
        const auto childItems = itemsOf(child);
        const auto childBytes = bytesOf(child).getSize();
        if (items + childItems > SafeTreeReader::budgetItems || bytes + childBytes + 8 > SafeTreeReader::budgetBytes)
            return tree;
        tree.appendChild(child, nullptr);
        items += childItems;
        bytes += childBytes;
    }
}

const std::map<std::string, std::function<juce::MemoryBlock()>>& inputs()
{
    static const std::map<std::string, std::function<juce::MemoryBlock()>> all = {
        {"own", [] { return bytesOf(ownState()); }},
        {"widest", [] { return bytesOf(grown([](int) { return juce::ValueTree("X"); })); }},
        {"namingParameters",
         [] {
             // Every extra child names a parameter: all of them are checked and dropped.
             return bytesOf(grown([](int) {
                 juce::ValueTree child("PARAM");
                 child.setProperty("id", "InputGain", nullptr);
                 return child;
             }));
         }},
        {"mostNames",
         [] {
             // Full trees of distinct long names: every name is a new identifier in JUCE's string pool.
             return bytesOf(grown([](int index) {
                 juce::ValueTree child("X");
                 for (int p = 0; p < SafeTreeReader::budgetProperties; ++p)
                     child.setProperty(juce::String(index) + "." + juce::String(p) +
                                           juce::String::repeatedString("n", 100),
                                       p, nullptr);
                 return child;
             }));
         }},
        {"longestText",
         [] {
             auto tree = ownState();
             const auto text = juce::String::repeatedString("1;", int(SafeTreeReader::budgetBytes / 2) - 4000);
             tree.getChildWithName("Data").setProperty("cross_overs", text, nullptr);
             tree.setProperty("notes", text.substring(0, 100), nullptr);
             return bytesOf(tree);
         }},
        {"largestBinary",
         [] {
             auto tree = ownState();
             tree.setProperty("blob", juce::MemoryBlock(SafeTreeReader::budgetBytes - 8000, true), nullptr);
             return bytesOf(tree);
         }},
        {"deepest",
         [] {
             return bytesOf(grown([](int) {
                 juce::ValueTree top("X");
                 auto node = top;
                 for (int level = 2; level <= SafeTreeReader::maxDepth; ++level)
                 {
                     juce::var value = 1;
                     for (int a = level + 1; a < SafeTreeReader::maxDepth; ++a)
                         value = juce::Array<juce::var>{value};
                     node.setProperty("v", value, nullptr);
                     juce::ValueTree child("Y");
                     node.appendChild(child, nullptr);
                     node = child;
                 }
                 return top;
             }));
         }},
        {"refusedAtTheEnd",
         [] {
             // The widest input with its last child's type cut: the whole input is read before it is refused.
             auto bytes = bytesOf(grown([](int) { return juce::ValueTree("X"); }));
             static_cast<char*>(bytes.getData())[bytes.getSize() - 4] = 0;
             return bytes;
         }},
    };
    return all;
}

void StateRestore(benchmark::State& state, const std::string& input, bool withPresetFile)
{
    OrvaneAudioProcessor processor;
    auto bytes = inputs().at(input)();
    if (withPresetFile)
    {
        // "preset_current" names a preset file holding the same tree: the restore reads it once more.
        auto tree = SafeTreeReader::read(bytes.getData(), bytes.getSize(), processor.getLiveState().getType());
        const juce::File folder(processor.getPresetFolder());
        folder.createDirectory();
        tree.removeChild(tree.getNumChildren() - 1, nullptr); // room for the name
        tree.setProperty("preset_current", "Same", nullptr);
        bytes = bytesOf(tree);
        folder.getChildFile("Same.vqp").replaceWithData(bytes.getData(), bytes.getSize());
    }
    const auto before = mallinfo2();
    {
        const auto tree = SafeTreeReader::read(bytes.getData(), bytes.getSize(), processor.getLiveState().getType());
        const auto after = mallinfo2();
        state.counters["heapMiB"] = double(after.uordblks + after.hblkhd - before.uordblks - before.hblkhd) / (1 << 20);
        state.counters["items"] = tree.isValid() ? itemsOf(tree) : 0;
    }
    for (auto _ : state)
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    state.counters["KiB"] = double(bytes.getSize()) / 1024;
}

void PresetLoad(benchmark::State& state, const std::string& input)
{
    OrvaneAudioProcessor processor;
    const auto bytes = inputs().at(input)();
    const auto file = juce::File(processor.getPresetFolder()).getChildFile("Loaded.vqp");
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    for (auto _ : state)
        processor.loadPresetFile(file.getFullPathName());
    state.counters["KiB"] = double(bytes.getSize()) / 1024;
}

void registerCases()
{
    for (const auto& [name, make] : inputs())
    {
        benchmark::RegisterBenchmark(("StateRestore/" + name).c_str(), StateRestore, name, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("PresetLoad/" + name).c_str(), PresetLoad, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("StateRestore/widestWithItsPresetFile", StateRestore, "widest", true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const int registered = (registerCases(), 0);

} // namespace
