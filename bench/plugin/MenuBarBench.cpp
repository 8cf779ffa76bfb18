// What one refresh of the menu bar costs: it rescans the preset folder tree and rebuilds the preset menu after
// every burst of state changes (during a drag, at most once per message-loop turn).
//
// Method: a preset folder of the given number of presets, spread evenly over the folder itself and four
// sub-folders (one of them nested), all copies of one saved preset; the current preset is the last file. CPU
// time per refresh, file-system caches warm.
#include "jp/MainMenuBar.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace {

using vq::jp::orvane3::OrvaneAudioProcessor;

void MenuBarRefresh(benchmark::State& state)
{
    const auto presets = static_cast<int>(state.range(0));
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvane3-menu-bar-bench", "", false);
    OrvaneAudioProcessor processor;
    const auto model = folder.getChildFile("model.preset");
    folder.createDirectory();
    processor.savePresetFile(model.getFullPathName(), false);
    const juce::StringArray places{"", "Bass/", "Drums/", "Mastering/Loud/", "Vocals/"};
    for (int i = 0; i < presets; ++i)
    {
        const auto file = folder.getChildFile("Presets/" + places[i % places.size()] + "Preset " + juce::String(i) +
                                              ".vqp");
        file.getParentDirectory().createDirectory();
        model.copyFileTo(file);
    }
    processor.setPresetFolder(folder.getChildFile("Presets").getFullPathName());
    vq::jp::MainMenuBar bar(processor, nullptr);
    bar.handlePresetMenuResult(presets);

    for (auto _ : state)
        bar.refresh();
    state.counters["files"] = static_cast<double>(bar.getPresetFiles().size());
    folder.deleteRecursively();
}

BENCHMARK(MenuBarRefresh)->Arg(20)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
