// Output filter: anti-alias low-pass at the processing rate and decimation to
// the host rate, for one 2048-sample stereo host block (the engine's largest
// chunk). Items are host-rate samples per channel, so items/s compares
// directly with the host rate (48 kHz is real time).
//
// Baseline: the same low-pass as a plain full-rate direct-form FIR (every
// processing-rate sample computed, then every m-th kept), the way a
// single-rate library FIR is used. Independent calls: throughput, not latency.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Signals.h"
#include "vq/AudioRange.h"
#include "vq/orvane/OutputFilter.h"
#include "vq/orvane/OversamplingFilters.h"

namespace {

constexpr std::size_t hostBlock = 2048;
constexpr std::uint32_t channels = 2;

template <typename T>
void OutputFilterDecimating(benchmark::State& state)
{
    const auto factor = static_cast<std::uint32_t>(state.range(0));
    const auto table = vq::orvane::oversampling_filter(factor);
    const std::vector<T> taps(table.taps, table.taps + table.length);
    const vq::filter::crossover::FilterView<T> view{taps.data(), table.length, table.delay};
    vq::orvane::OutputFilter<T> filter;
    filter.setup(false, channels, factor, view, hostBlock * factor);
    std::vector<T> input = vq::test::whiteNoise<T>(channels * hostBlock * factor, 7);
    std::vector<T> output(channels * hostBlock);
    const auto in = vq::make_range(input.data(), channels, hostBlock * factor);
    const auto out = vq::make_range(output.data(), channels, hostBlock);
    for (auto _ : state)
    {
        filter.process(in, out);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * hostBlock));
}

template <typename T>
void FullRateFirBaseline(benchmark::State& state)
{
    const auto factor = static_cast<std::uint32_t>(state.range(0));
    const auto table = vq::orvane::oversampling_filter(factor);
    const std::vector<T> taps(table.taps, table.taps + table.length);
    const std::size_t length = hostBlock * factor;
    const std::size_t history = taps.size() - 1;
    std::vector<T> input = vq::test::whiteNoise<T>(channels * length, 7);
    std::vector<std::vector<T>> lines(channels, std::vector<T>(history + length, T(0)));
    std::vector<T> full(length), output(channels * hostBlock);
    for (auto _ : state)
    {
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            T* line = lines[c].data();
            std::copy(line + length, line + length + history, line);
            std::copy(input.data() + c * length, input.data() + (c + 1) * length, line + history);
            for (std::size_t k = 0; k < length; ++k)
            {
                T sum = 0;
                for (std::size_t i = 0; i < taps.size(); ++i)
                    sum += taps[i] * line[history + k - i];
                full[k] = sum;
            }
            for (std::size_t j = 0; j < hostBlock; ++j)
                output[c * hostBlock + j] = full[j * factor];
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * hostBlock));
}

BENCHMARK_TEMPLATE(OutputFilterDecimating, float)->Arg(2)->Arg(4);
BENCHMARK_TEMPLATE(OutputFilterDecimating, double)->Arg(2)->Arg(4);
BENCHMARK_TEMPLATE(FullRateFirBaseline, float)->Arg(2)->Arg(4);
BENCHMARK_TEMPLATE(FullRateFirBaseline, double)->Arg(2)->Arg(4);

} // namespace
