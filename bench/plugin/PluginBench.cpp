// The plug-in's processBlock against the bare engine's process with the same settings: what the plug-in
// adds per block (parameter reads, the per-block record, channel mapping, engine hand-over, meter copy).
// PluginHostBlocks: a host that promised blocks of 512 samples and calls with 1, 7, 32 or 512 (lv2apply calls
// with one frame at a time; hosts cut their blocks at automation points and loop ends): the cost per audio
// second should hardly depend on the call length.
//
// Method: 48 kHz stereo, every band compressing (ratio 4 above -30 dBFS, attack 2-30 ms, release
// 40-300 ms, detection, link and weighting 50 %, make-up gain on, parallel off, the default crossovers,
// steep slope), a looping two-second noise input in host blocks of the given size. Both cases
// build their engine once before timing; times are CPU times, "realtime" is audio time over CPU time.
#include "orvane3/OrvaneAudioProcessor.h"
#include "vq/ScopedNoDenormals.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/Constructor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

constexpr double rate = 48000.0;

std::vector<float> noise(int channel)
{
    std::mt19937 generator(static_cast<unsigned>(2026 + channel));
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(static_cast<size_t>(2 * rate));
    for (auto& s : samples)
        s = sample(generator);
    return samples;
}

void setValue(OrvaneAudioProcessor& processor, const juce::String& id, float value)
{
    auto& parameter = *processor.parameterState.getParameter(id);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
}

void configure(OrvaneAudioProcessor& processor, int quality)
{
    for (const auto* set : vq::orvane::v3::ChannelGroups::prefixes)
        for (const auto* band : vq::orvane::v3::BandLayout::names)
        {
            const auto name = juce::String(set) + band;
            setValue(processor, name + " Ratio", 4.0f);
            setValue(processor, name + " Threshold", -30.0f);
            setValue(processor, name + " Attack Min", 2.0f);
            setValue(processor, name + " Attack Max", 30.0f);
            setValue(processor, name + " Release Min", 40.0f);
            setValue(processor, name + " Release Max", 300.0f);
        }
    setValue(processor, "Detection", 50.0f);
    setValue(processor, "Channel Link", 50.0f);
    setValue(processor, "Weighting", 50.0f);
    setValue(processor, "Parallel Mode", 0.0f);
    setValue(processor, "Auto Gain", 1.0f);
    auto& data = processor.dataProperties;
    data.slopeType.set(false);
    data.filterType.set(quality);
}

/** The plug-in prepared for host blocks of `promised` frames and then called with blocks of `block` frames. */
void processHostBlocks(benchmark::State& state, int promised, int block)
{
    const int quality = static_cast<int>(state.range(0));
    OrvaneAudioProcessor processor;
    configure(processor, quality);
    processor.setRateAndBufferSizeDetails(rate, promised);
    processor.prepareToPlay(rate, promised);

    const std::vector<float> input[2] = {noise(0), noise(1)};
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + static_cast<size_t>(block) > input[0].size())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input[c].data() + position, block);
        position += static_cast<size_t>(block);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    processor.releaseResources();
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

void PluginProcessBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(1));
    processHostBlocks(state, block, block);
}

/** Host blocks shorter than the 512 frames the host promised, as hosts cut them at automation points. */
void PluginHostBlocks(benchmark::State& state)
{
    processHostBlocks(state, 512, static_cast<int>(state.range(1)));
}

void BareEngineProcess(benchmark::State& state)
{
    const int quality = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    // The same record the plug-in gathers and fills for the settings above.
    OrvaneAudioProcessor reference;
    configure(reference, quality);
    reference.setRateAndBufferSizeDetails(rate, block);
    const Static record = reference.gatherStaticParameters();
    auto engine = vq::orvane::v3::Constructor{}(record, static_cast<std::uint32_t>(block),
                                                OrvaneAudioProcessor::engineGlideMs);
    Dynamic settings{};
    for (auto& band : settings.bands)
    {
        band.lr = band.centre = band.side = Dynamic::ChannelSet{0.0f, 2.0f, 30.0f, 40.0f, 300.0f, 4.0f, -30.0f, 0};
        band.trimDb = 0.0f;
    }
    settings.detection = settings.channelLink = settings.weighting = 0.5f;
    settings.autoGain = 1;
    engine->set_dynamic(settings);
    engine->reset();

    const std::vector<float> input[2] = {noise(0), noise(1)};
    std::vector<float> work[2] = {std::vector<float>(static_cast<size_t>(block)),
                                  std::vector<float>(static_cast<size_t>(block))};
    float* io[2] = {work[0].data(), work[1].data()};
    float* bands[2 * vq::orvane::v3::BandLayout::count] = {};
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + static_cast<size_t>(block) > input[0].size())
            position = 0;
        for (int c = 0; c < 2; ++c)
            std::copy_n(input[c].data() + position, block, work[c].data());
        position += static_cast<size_t>(block);
        engine->set_dynamic(settings);
        engine->process(io, bands, static_cast<std::uint32_t>(block));
        benchmark::DoNotOptimize(io[0]);
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

void cases(benchmark::internal::Benchmark* b)
{
    for (const int quality : {0, 1, 2})
        for (const int block : {512, 64})
            b->Args({quality, block});
    b->ArgNames({"quality", "block"})->Unit(benchmark::kMicrosecond);
}

void hostBlockCases(benchmark::internal::Benchmark* b)
{
    for (const int quality : {0, 1, 2})
        for (const int block : {1, 7, 32, 512})
            b->Args({quality, block});
    b->ArgNames({"quality", "block"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(PluginProcessBlock)->Apply(cases);
BENCHMARK(PluginHostBlocks)->Apply(hostBlockCases);
BENCHMARK(BareEngineProcess)->Apply(cases);

} // namespace

int main(int argc, char** argv)
{
    // Settings and presets of the benchmark's plug-in instances stay in a temporary home.
    std::string home = (std::filesystem::temp_directory_path() / "orvane3-plugin-bench-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;
    const vq::ScopedNoDenormals noDenormals;
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
