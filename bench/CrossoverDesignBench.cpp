// Design time of crossover banks. A miss in the filter-set cache designs on the
// thread that builds the engine, and crossover edits in the editor build on the
// user-interface thread, so this time is felt directly. Goals on one core: a
// five-band linear-phase bank under 100 ms, a five-band minimum-phase bank
// under 600 ms. Each iteration is one whole design, as a cache miss runs it.
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "vq/filter/crossover/ComplexFft.h"
#include "vq/filter/crossover/FilterSet.h"
#include "vq/filter/crossover/FilterSetCache.h"
#include "vq/filter/crossover/LinearPhase.h"
#include "vq/filter/crossover/MinimalPhase.h"
#include "vq/filter/crossover/TwoPi.h"

namespace {

using namespace vq::filter::crossover;

template <typename T>
const std::vector<T> fiveBands = {T(100), T(1000), T(5000), T(10000)};

// Quality 2 at 44.1 kHz (the double engine): processing rate 176400 Hz, 16384 taps.
// Quality 1 at 44.1 kHz (the float engine): processing rate 88200 Hz, 8192 taps.
template <typename T>
void LinearPhaseFiveBands(benchmark::State& state)
{
    const auto processingRate = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t length = processingRate == 176400 ? 16384 : 8192;
    for (auto _ : state)
    {
        FilterSet<T> set;
        benchmark::DoNotOptimize(design_linear_phase<T>(set, processingRate, 4, fiveBands<T>, length, T(22050)));
        benchmark::DoNotOptimize(set.taps.data());
    }
}
BENCHMARK_TEMPLATE(LinearPhaseFiveBands, double)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LinearPhaseFiveBands, float)->Arg(176400)->Arg(88200)->Unit(benchmark::kMillisecond);

// Quality 0 (the float engine) at 44.1 kHz, with the bank-delay search as on a cache miss.
template <typename T>
void MinimalPhaseFiveBands(benchmark::State& state)
{
    for (auto _ : state)
    {
        FilterSet<T> set;
        benchmark::DoNotOptimize(MinimalPhase<T>()(set, T(44100), 4, fiveBands<T>));
        benchmark::DoNotOptimize(MinimalPhase<T>::bank_delay(set));
    }
}
BENCHMARK_TEMPLATE(MinimalPhaseFiveBands, float)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(MinimalPhaseFiveBands, double)->Unit(benchmark::kMillisecond);

// A cache hit: look-up and copy of five views.
template <typename T>
void CacheHitFiveBands(benchmark::State& state)
{
    auto& cache = FilterSetCache<T>::instance();
    const typename FilterSetCache<T>::Key key{fiveBands<T>, 1, 0, 44100, 88200};
    std::vector<FilterView<T>> views;
    cache.acquire(key, fiveBands<T>.size(), views);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.acquire(key, fiveBands<T>.size(), views));
        benchmark::DoNotOptimize(views.data());
    }
}
BENCHMARK_TEMPLATE(CacheHitFiveBands, float);

// The 2^18-point transform of the minimum-phase design, with FFTW's (planned
// once, out of place) as the baseline.
template <typename T>
void DesignComplexFft(benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<T> realIn(length, T(0.5));
    std::vector<T> imagIn(length, T(0.25));
    std::vector<T> realOut(length);
    std::vector<T> imagOut(length);
    for (auto _ : state)
    {
        complex_fft(realIn.data(), realIn.data() + length, imagIn.data(), imagIn.data() + length, realOut.data(),
                    realOut.data() + length, imagOut.data(), imagOut.data() + length, -twoPi<T>);
        benchmark::DoNotOptimize(realOut.data());
    }
}
BENCHMARK_TEMPLATE(DesignComplexFft, float)->Arg(1 << 18)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(DesignComplexFft, double)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

// FFTW's own interleaved transform of the same length, planned once the same
// way (estimated, out of place). FftwCalls names the single- and
// double-precision functions alike, so one body times both.
template <typename T>
struct FftwCalls;

template <>
struct FftwCalls<float>
{
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static Complex* allocate(std::size_t count) { return fftwf_alloc_complex(count); }
    static void release(Complex* memory) { fftwf_free(memory); }
    static Plan plan(int length, Complex* input, Complex* output)
    {
        return fftwf_plan_dft_1d(length, input, output, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    static void execute(Plan plan) { fftwf_execute(plan); }
    static void destroy(Plan plan) { fftwf_destroy_plan(plan); }
};

template <>
struct FftwCalls<double>
{
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static Complex* allocate(std::size_t count) { return fftw_alloc_complex(count); }
    static void release(Complex* memory) { fftw_free(memory); }
    static Plan plan(int length, Complex* input, Complex* output)
    {
        return fftw_plan_dft_1d(length, input, output, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    static void execute(Plan plan) { fftw_execute(plan); }
    static void destroy(Plan plan) { fftw_destroy_plan(plan); }
};

template <typename T>
void runFftwBaseline(benchmark::State& state, int length)
{
    using Calls = FftwCalls<T>;
    auto* input = Calls::allocate(static_cast<std::size_t>(length));
    auto* output = Calls::allocate(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        input[i][0] = T(0.5);
        input[i][1] = T(0.25);
    }
    const auto plan = Calls::plan(length, input, output);
    for (auto _ : state)
    {
        Calls::execute(plan);
        benchmark::DoNotOptimize(output);
    }
    Calls::destroy(plan);
    Calls::release(output);
    Calls::release(input);
}

template <typename T>
void DesignFftwBaseline(benchmark::State& state)
{
    runFftwBaseline<T>(state, static_cast<int>(state.range(0)));
}
BENCHMARK_TEMPLATE(DesignFftwBaseline, float)->Arg(1 << 18)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(DesignFftwBaseline, double)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

} // namespace
