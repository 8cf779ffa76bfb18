// Engine benchmarks: set-up from a cached bank and from a bank not yet designed (a quality
// switch's install on the thread that builds engines), the heap an engine holds, and block
// processing per quality.
//
// Method: each processing case builds one engine (stereo, 48 kHz, every band compressing,
// link, weighting and make-up gain on) set up for the block size it then gets, as a host sets a
// plug-in up for its largest block, feeds it a looping two-second noise input in blocks of that
// size, and reports the time per block; "realtime" is audio time over wall time. `bands` 0 gives
// null band-output pointers, as most hosts do (those outputs are not computed), 1 asks for every
// band's two output channels.
#include "EngineBenchSettings.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"
#include "vq/simd/Dispatch.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

using orvane3::bench::everyBandCompressing;
using orvane3::bench::stereoRecord;

void EngineBuildCached(benchmark::State& state)
{
    const Static record = stereoRecord(static_cast<std::int32_t>(state.range(0)));
    vq::orvane::v3::Constructor construct;
    construct(record); // designs and caches the bank
    for (auto _ : state)
    {
        auto engine = construct(record);
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(EngineBuildCached)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A quality switch's install when the bank is cached (a quality used before): the engine is built, set up
// for host blocks of 512, and settled at the current settings (set_dynamic, reset), as the plug-in does,
// while the engine of the previous quality still runs, as it does until the audio thread swaps. The
// release of the engine is not timed (the hand-over frees a replaced engine later, off the audio thread).
void EngineSwitchCached(benchmark::State& state)
{
    const auto quality = static_cast<std::int32_t>(state.range(0));
    const vq::orvane::v3::Constructor construct;
    const auto previous = construct(stereoRecord(quality == 0 ? 1 : 0));
    construct(stereoRecord(quality)); // designs and caches the bank
    const Dynamic settings = everyBandCompressing();
    for (auto _ : state)
    {
        auto engine = construct(stereoRecord(quality), 512);
        engine->set_dynamic(settings);
        engine->reset();
        benchmark::DoNotOptimize(engine.get());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(previous.get());
}
BENCHMARK(EngineSwitchCached)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A switch to a quality whose bank is not designed yet: every iteration moves the crossovers by a
// new fraction of a hertz, so the filter-set cache misses and the build designs the bank, while
// the engine of the previous quality stays alive as it does until the host's audio thread swaps.
// The difference to EngineBuildCached is the design time.
void EngineBuildUncached(benchmark::State& state)
{
    const auto quality = static_cast<std::int32_t>(state.range(0));
    const vq::orvane::v3::Constructor construct;
    const auto previous = construct(stereoRecord(quality == 0 ? 1 : 0));
    static float shift = 0.0f; // never repeats a key within the process
    for (auto _ : state)
    {
        Static record = stereoRecord(quality);
        shift += 0.01f;
        for (auto& crossover : record.crossovers)
            crossover += shift;
        auto engine = construct(record);
        benchmark::DoNotOptimize(engine.get());
    }
    benchmark::DoNotOptimize(previous.get());
}
BENCHMARK(EngineBuildUncached)->Arg(0)->Arg(1)->Arg(2)->Iterations(4)->Unit(benchmark::kMillisecond);

/** Bytes the heap has handed out and not taken back: small blocks and those mapped on their own. */
double heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// What one more engine adds to the heap once its bank is cached (the bank itself is shared by every
// engine of the same crossovers and quality): stereo left/right or centre/side, set up for a host's
// largest block. Counters: `bytes` the heap growth while the engine lives, `MB` the same in 10^6 bytes.
void EngineMemory(benchmark::State& state)
{
    Static record = stereoRecord(static_cast<std::int32_t>(state.range(0)));
    record.topology = static_cast<std::int32_t>(state.range(1));
    const auto maximumBlock = static_cast<std::uint32_t>(state.range(2));
    const vq::orvane::v3::Constructor construct;
    const auto first = construct(record, maximumBlock); // designs and caches the bank
    double bytes = 0.0;
    for (auto _ : state)
    {
        const double before = heap_in_use();
        auto engine = construct(record, maximumBlock);
        bytes = heap_in_use() - before;
        benchmark::DoNotOptimize(engine.get());
    }
    state.counters["bytes"] = bytes;
    state.counters["MB"] = bytes * 1e-6;
}
BENCHMARK(EngineMemory)
    ->ArgNames({"quality", "topology", "block"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {64, 512, 2048}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

/** Host blocks of program-like noise through a stereo engine with every band compressing. */
void process_blocks(benchmark::State& state, std::int32_t quality, std::uint32_t block, bool withBands)
{
    auto engine = vq::orvane::v3::Constructor{}(stereoRecord(quality), block);
    const Dynamic settings = everyBandCompressing();
    engine->set_dynamic(settings);
    engine->reset();

    const orvane3::bench::StereoNoise input(2 * orvane3::bench::benchRate);
    const std::vector<float>& left = input.left;
    const std::vector<float>& right = input.right;
    const std::size_t length = left.size();
    // Two outputs per band, as the engine takes them.
    constexpr std::size_t bandChannels = 2 * vq::orvane::v3::BandLayout::count;
    std::vector<float> bandBuffers(bandChannels * block);
    float* bandOutputs[bandChannels] = {};
    for (std::size_t i = 0; i < bandChannels && withBands; ++i)
        bandOutputs[i] = bandBuffers.data() + i * block;
    std::vector<float> ioLeft(block);
    std::vector<float> ioRight(block);

    std::size_t offset = 0;
    for (auto _ : state)
    {
        if (offset + block > length)
            offset = 0;
        std::copy(left.begin() + offset, left.begin() + offset + block, ioLeft.begin());
        std::copy(right.begin() + offset, right.begin() + offset + block, ioRight.begin());
        float* io[2] = {ioLeft.data(), ioRight.data()};
        engine->set_dynamic(settings);
        engine->process(io, bandOutputs, block);
        benchmark::DoNotOptimize(ioLeft.data());
        offset += block;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * block);
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * block / 48000.0, benchmark::Counter::kIsRate);
}

void EngineProcess(benchmark::State& state)
{
    process_blocks(state, static_cast<std::int32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
                   state.range(2) != 0);
}
BENCHMARK(EngineProcess)
    ->ArgNames({"quality", "block", "bands"})
    ->ArgsProduct({{0, 1, 2}, {512, 64}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The engine with its kernels limited to one form (1 AVX, 2 AVX-512; one the machine does not run is
// skipped): what the wider form gains, in one process.
void EngineProcessInForm(benchmark::State& state)
{
    const auto form = static_cast<vq::simd::Form>(state.range(2));
    if (vq::simd::limit_kernel_form(form) != form)
        state.SkipWithError("this processor does not run that form");
    else
        process_blocks(state, static_cast<std::int32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
                       false);
    vq::simd::limit_kernel_form(vq::simd::Form::avx512);
}
BENCHMARK(EngineProcessInForm)
    ->ArgNames({"quality", "block", "form"})
    ->ArgsProduct({{0, 1, 2}, {64, 512, 2048}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
