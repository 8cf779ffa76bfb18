// FFTConvolver::process in steady state: a convolver with random taps fed
// calls of a fixed length over and over, so partition completions (every
// 1024 samples) are averaged in. Reported as `per_sample`, the time per
// input sample of one channel.
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Signals.h"
#include "vq/fftconvolver/FFTConvolver.h"

namespace {

template <typename T>
void BM_FFTConvolverProcess(benchmark::State& state)
{
    const auto tapCount = static_cast<std::size_t>(state.range(0));
    const auto callLength = static_cast<std::size_t>(state.range(1));
    const auto taps = vq::test::whiteNoise<T>(tapCount, 1);
    const auto input = vq::test::whiteNoise<T>(callLength, 2);
    std::vector<T> output(callLength);

    vq::fftconvolver::FFTConvolver<T> convolver;
    convolver.initialize(taps.data(), taps.size());
    for (auto _ : state)
    {
        convolver.process(input.data(), output.data(), callLength);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Seconds per sample, printed with its SI prefix (for example "95.1ns").
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(callLength), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void arguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"taps", "call"});
    for (const long taps : {4096, 8192, 16384})
        for (const long call : {64, 512, 2048})
            benchmark->Args({taps, call});
}

BENCHMARK_TEMPLATE(BM_FFTConvolverProcess, float)->Apply(arguments);
BENCHMARK_TEMPLATE(BM_FFTConvolverProcess, double)->Apply(arguments);

} // namespace
