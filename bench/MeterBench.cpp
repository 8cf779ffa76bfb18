// Cost of the engine's metering. Throughput of repeated calls on one block of
// fixed noise (the meters' cost does not depend on the signal). Each case
// reports items (samples of one channel) per second and "realtime", the
// seconds of audio metered per second of CPU time.
//
// Baseline: one K-weighted window meter, a single weighting pass. A loudness
// set runs three such passes (momentary, short-term, integrated) and a peak.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/Signals.h"
#include "vq/audio/measure/EBU/NonGated.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/FeedbackMgr.h"

namespace {

void reportAudio(benchmark::State& state, std::size_t samplesPerIteration, double rate)
{
    const auto samples = static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["realtime"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

constexpr std::uint32_t hostRate = 48000;
constexpr std::size_t hostBlock = 512;

template <typename T>
void BM_KWeightedWindow(benchmark::State& state)
{
    vq::audio::measure::EBU::NonGated<T> meter(T(0.1), 4);
    meter.prepare(hostRate, 1);
    const auto samples = vq::test::whiteNoise<T>(hostBlock, 42, 0.5);
    const auto block = vq::make_range<const T>(samples.data(), 1, hostBlock);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(meter.process(block));
        benchmark::DoNotOptimize(meter.value());
    }
    reportAudio(state, hostBlock, hostRate);
}

template <typename T>
void BM_LoudnessMeterSet(benchmark::State& state)
{
    vq::orvane::v3::LoudnessMeterSet<T> set;
    set.create(hostRate);
    vq::orvane::v3::Meters::Loudness record{};
    const auto samples = vq::test::whiteNoise<T>(hostBlock, 42, 0.5);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(set.update(samples.data(), samples.data() + hostBlock, record));
        benchmark::ClobberMemory();
    }
    reportAudio(state, hostBlock, hostRate);
}

template <typename T>
void BM_LevelMeterSet(benchmark::State& state)
{
    vq::orvane::v3::LevelMeterSet<T> set;
    set.create(2 * hostRate);
    const auto samples = vq::test::whiteNoise<T>(2 * hostBlock, 42, 0.5);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(set.update(samples.data(), samples.data() + 2 * hostBlock));
        benchmark::ClobberMemory();
    }
    reportAudio(state, 2 * hostBlock, 2 * hostRate);
}

/**
 * The whole metering of one stereo engine block of the argument's length:
 * input and output loudness at 48 kHz, every band of two channels at 96 kHz,
 * and the band write-out. "realtime" counts host-rate audio.
 */
template <typename T>
void BM_EngineBlockMetering(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    vq::orvane::v3::FeedbackMgr<T> feedback;
    feedback.create_meter_sets(hostRate, 2 * hostRate);
    auto io = vq::test::whiteNoise<T>(2 * block, 42, 0.5);
    auto band = vq::test::whiteNoise<T>(2 * 2 * block, 42, 0.5);
    const auto ioRange = vq::make_range<T>(io.data(), 2, block);
    const auto bandRange = vq::make_range<T>(band.data(), 2, 2 * block);
    for (auto _ : state)
    {
        feedback.rest_meters();
        benchmark::DoNotOptimize(feedback.meter_input(ioRange));
        for (std::uint32_t position = 0; position < vq::orvane::v3::BandLayout::count; ++position)
            benchmark::DoNotOptimize(feedback.meter_band(position, bandRange));
        benchmark::DoNotOptimize(feedback.meter_output(ioRange));
        for (std::uint32_t b = 0; b < vq::orvane::v3::BandLayout::count; ++b)
            feedback.write_band_meters(b, b, 2); // every band, stereo left/right
        benchmark::ClobberMemory();
    }
    reportAudio(state, block, hostRate);
}

BENCHMARK_TEMPLATE(BM_KWeightedWindow, float);
BENCHMARK_TEMPLATE(BM_KWeightedWindow, double);
BENCHMARK_TEMPLATE(BM_LoudnessMeterSet, float);
BENCHMARK_TEMPLATE(BM_LoudnessMeterSet, double);
BENCHMARK_TEMPLATE(BM_LevelMeterSet, float);
BENCHMARK_TEMPLATE(BM_LevelMeterSet, double);
BENCHMARK_TEMPLATE(BM_EngineBlockMetering, float)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_EngineBlockMetering, double)->Arg(64)->Arg(512);

} // namespace
