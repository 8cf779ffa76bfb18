// Automatic time control of one internal channel for one host block of 2048
// samples: first difference, two crest trackers at the analysis rate, the
// zero-stuffed controls smoothed at the processing rate. Items are host-rate
// samples, so items/s compares directly with the host rate. Independent
// calls: throughput.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Signals.h"
#include "vq/orvane/AutoControl.h"

namespace {

constexpr std::size_t hostBlock = 2048;

template <typename T>
void AutoControlBlock(benchmark::State& state)
{
    const auto hostRate = static_cast<std::uint32_t>(state.range(0));
    const auto factor = static_cast<std::uint32_t>(state.range(1));
    const auto settings = vq::orvane::AutoControl<T>::settings(hostRate, hostRate * factor);
    vq::orvane::AutoControl<T> control;
    control.setup(double(hostRate) * factor, settings->windowLength, settings->decimation, settings->upsampleRatio,
                  hostBlock);
    const std::vector<T> input = vq::test::whiteNoise<T>(hostBlock, 3);
    std::vector<T> attack(hostBlock * factor), release(hostBlock * factor);
    for (auto _ : state)
    {
        control.process(input.data(), hostBlock, attack.data(), release.data(), attack.size(), T(0.5));
        benchmark::DoNotOptimize(attack.data());
        benchmark::DoNotOptimize(release.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * hostBlock));
}

BENCHMARK_TEMPLATE(AutoControlBlock, float)->Args({48000, 2})->Args({48000, 4})->Args({96000, 2})->Args({192000, 1});
BENCHMARK_TEMPLATE(AutoControlBlock, double)->Args({48000, 4})->Args({192000, 1});

} // namespace
