// What a save costs now that every file is written whole (a new file beside the target, flushed to the disk, renamed
// over it, the folder flushed): a preset save as "Save as..." makes it, and a change of a shared setting (its folder
// locked, the file read, the change merged, the file replaced), each beside the way written before, in the same
// run: JUCE's temporary file and FileOutputStream for presets, JUCE's PropertiesFile saving at once for settings;
// and the Standalone's settings at quit (checked to read back, then replaced whole) beside JUCE's PropertiesFile.
// JUCE's stream flushes the file to the disk too (its flush is an fsync on Linux), but not the folder, and neither
// checks that every byte was written.
//
// Method: wall-clock time per save (the flushes wait for the disk), files in a temporary folder on the disk the
// run is on; the serialised state is part of both preset cases. Compare the pairs of one run only: the flushes
// cost whatever the disk and its other users make them.
#include "jp/settings/SettingsFile.h"
#include "jp/wrappers/StandaloneSettingsFile.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using vq::jp::orvane3::OrvaneAudioProcessor;

struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvane3-file-write-bench", "", false);
};

void PresetSave(benchmark::State& state)
{
    const Scratch scratch;
    OrvaneAudioProcessor processor;
    const auto path = scratch.folder.getChildFile("Bright.vqp").getFullPathName();
    for (auto _ : state)
        benchmark::DoNotOptimize(processor.savePresetFile(path, true).ok());
    state.counters["bytes"] = double(juce::File(path).getSize());
}

/** The preset save as it was: JUCE's temporary file beside the target, its stream, then the rename. */
void PresetSaveThroughJuceStream(benchmark::State& state)
{
    const Scratch scratch;
    OrvaneAudioProcessor processor;
    const juce::File file = scratch.folder.getChildFile("Bright.vqp");
    for (auto _ : state)
    {
        const auto tree = processor.parameterState.copyState();
        juce::TemporaryFile temporary(file);
        {
            juce::FileOutputStream stream(temporary.getFile(), 16384);
            tree.writeToStream(stream);
            stream.flush();
        }
        benchmark::DoNotOptimize(temporary.overwriteTargetFileWithTemporary());
    }
}

/** One shared setting changed (two values in turn), with the keys an instance keeps in the file. */
template <typename Settings>
void changeOneSetting(benchmark::State& state, Settings& settings)
{
    settings.setValue("controls_stretched", true);
    settings.setValue("lastversion", "3.10.3");
    settings.setValue("releasenotes", juce::Base64::toBase64("Fixes.<br>More fixes."));
    int width = 0;
    for (auto _ : state)
        settings.setValue("UIWidth", 1000 + (++width & 1));
}

void SettingChange(benchmark::State& state)
{
    const Scratch scratch;
    vq::jp::SettingsFile settings(scratch.folder.getChildFile("orvane3plugin.settings"));
    changeOneSetting(state, settings);
}

void SettingChangeThroughJucePropertiesFile(benchmark::State& state)
{
    const Scratch scratch;
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 0;
    juce::PropertiesFile settings(scratch.folder.getChildFile("orvane3plugin.settings"), options);
    changeOneSetting(state, settings);
}

/** The Standalone's settings as it saves them at quit: its plug-in state, device set-up and window position. */
template <typename Settings>
void standaloneSave(benchmark::State& state, const std::function<bool(Settings&)>& save)
{
    const Scratch scratch;
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvane3";
    options.filenameSuffix = ".settings";
    options.folderName = scratch.folder.getFullPathName();
    options.millisecondsBeforeSaving = -1;
    Settings settings(options);
    OrvaneAudioProcessor processor;
    juce::MemoryBlock pluginState;
    processor.getStateInformation(pluginState);
    settings.setValue("filterState", pluginState.toBase64Encoding());
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "ALSA");
    setup.setAttribute("audioOutputDeviceName", "default");
    setup.setAttribute("audioDeviceRate", 48000.0);
    setup.setAttribute("audioDeviceBufferSize", 256);
    settings.setValue("audioSetup", &setup);
    int x = 0;
    for (auto _ : state)
    {
        settings.setValue("windowX", 100 + (++x & 1));
        benchmark::DoNotOptimize(save(settings));
    }
    state.counters["bytes"] = double(options.getDefaultFile().getSize());
}

void StandaloneSettingsSave(benchmark::State& state)
{
    standaloneSave<vq::jp::StandaloneSettingsFile>(
        state, [](vq::jp::StandaloneSettingsFile& settings) { return settings.saveChanges().ok(); });
}

void StandaloneSettingsSaveThroughJucePropertiesFile(benchmark::State& state)
{
    standaloneSave<juce::PropertiesFile>(state, [](juce::PropertiesFile& settings) { return settings.save(); });
}

} // namespace

BENCHMARK(PresetSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PresetSaveThroughJuceStream)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SettingChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SettingChangeThroughJucePropertiesFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StandaloneSettingsSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StandaloneSettingsSaveThroughJucePropertiesFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
