// What the menu bar costs on the message thread: a refresh, after every burst of state changes (during a drag, at
// most once per message-loop turn), which reads no disk; and a scan of the preset folder with the preset menu
// built from it, when the menu opens or an arrow is clicked, for real preset libraries and for folders a scan must
// survive: 100,000 files in one folder, 1,500 nested folders, links fanning out to 2^18 paths.
//
// Method: preset folders of copies of one saved preset; the current preset is the last file. CPU time per refresh
// or per opening, file-system caches warm. The "files" counter is how many presets the menu lists.
#include "jp/gui/MainMenuBar.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using vq::jp::orvane3::OrvaneAudioProcessor;

/** A preset folder of the given shape in a temporary folder of its own, removed with it. */
class PresetLibrary
{
public:
    explicit PresetLibrary(const std::function<void(const juce::File& presets, const juce::File& model)>& fill)
    {
        folder.createDirectory();
        processor.savePresetFile(model.getFullPathName(), false);
        fill(presets, model);
        processor.setPresetFolder(presets.getFullPathName());
    }
    ~PresetLibrary() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvane3-menu-bar-bench", "", false);
    juce::File presets = folder.getChildFile("Presets");
    juce::File model = folder.getChildFile("model.preset");
    OrvaneAudioProcessor processor;
};

/** `count` presets spread evenly over the folder itself and four sub-folders (one of them nested). */
void spread(int count, const juce::File& presets, const juce::File& model)
{
    const juce::StringArray places{"", "Bass/", "Drums/", "Mastering/Loud/", "Vocals/"};
    for (int i = 0; i < count; ++i)
    {
        const auto file = presets.getChildFile(places[i % places.size()] + "Preset " + juce::String(i) + ".vqp");
        file.getParentDirectory().createDirectory();
        model.copyFileTo(file);
    }
}

void MenuBarRefresh(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    PresetLibrary library([count](const juce::File& p, const juce::File& m) { spread(count, p, m); });
    vq::jp::MainMenuBar bar(library.processor, nullptr);
    bar.handlePresetMenuResult(bar.getPresetFiles().size());
    for (auto _ : state)
        bar.refresh();
    state.counters["files"] = static_cast<double>(bar.getPresetFiles().size());
}

void MenuOpening(benchmark::State& state, const std::function<void(const juce::File&, const juce::File&)>& fill)
{
    PresetLibrary library(fill);
    vq::jp::MainMenuBar bar(library.processor, nullptr);
    for (auto _ : state)
        bar.rebuildPresetMenu();
    state.counters["files"] = static_cast<double>(bar.getPresetFiles().size());
}

void registerOpenings()
{
    for (const int count : {20, 1000, 100000})
        benchmark::RegisterBenchmark(("MenuOpening/presets:" + std::to_string(count)).c_str(), MenuOpening,
                                     [count](const juce::File& p, const juce::File& m) { spread(count, p, m); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MenuOpening/nestedFolders:1500", MenuOpening,
                                 [](const juce::File& presets, const juce::File& model) {
                                     auto folder = presets;
                                     for (int level = 0; level < 1500; ++level)
                                     {
                                         folder = folder.getChildFile("d");
                                         folder.createDirectory();
                                         model.copyFileTo(folder.getChildFile("p.vqp"));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MenuOpening/linksFanningOut:2^18", MenuOpening,
                                 [](const juce::File& presets, const juce::File& model) {
                                     // Level k holds a preset and two links to level k + 1: 2^k paths lead to it.
                                     constexpr int levels = 19;
                                     for (int level = 0; level < levels; ++level)
                                     {
                                         const auto here = presets.getChildFile("level" + juce::String(level));
                                         here.createDirectory();
                                         model.copyFileTo(here.getChildFile("p.vqp"));
                                         if (level > 0)
                                         {
                                             const auto above = presets.getChildFile("level" + juce::String(level - 1));
                                             here.createSymbolicLink(above.getChildFile("left"), true);
                                             here.createSymbolicLink(above.getChildFile("right"), true);
                                         }
                                     }
                                 })
        ->Unit(benchmark::kMillisecond);
}

const bool registered = (registerOpenings(), true);

BENCHMARK(MenuBarRefresh)->Arg(20)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
