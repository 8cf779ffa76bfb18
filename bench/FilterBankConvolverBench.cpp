// Band split of one channel into the product's bands in steady state: the filter-bank
// convolver (one shared input transform, partitions planned for the call
// length) against the single-filter FFTConvolver run once per band, each fed
// calls of a fixed length over and over so that partition completions are
// averaged in. Reported as `per_sample`, the time per input sample of the
// channel (all bands). Filter lengths and call lengths are those of the
// engine at 48 kHz: 4096 taps (quality 0, calls of the host block), 8192 (quality
// 1, twice the host block) and 16384 (quality 2, four times).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Signals.h"
#include "vq/fftconvolver/FFTConvolver.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/fftconvolver/SpectrumTransform.h"
#include "vq/fftconvolver/SplitComplex.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/simd/Dispatch.h"

namespace {

constexpr std::size_t bands = vq::orvane::v3::BandLayout::count;

template <typename T>
std::vector<std::vector<T>> bankTaps(std::size_t tapCount)
{
    std::vector<std::vector<T>> taps;
    for (std::size_t f = 0; f < bands; ++f)
        taps.push_back(vq::test::whiteNoise<T>(tapCount, static_cast<std::uint32_t>(1 + f)));
    return taps;
}

void perSample(benchmark::State& state, std::size_t callLength)
{
    // Seconds per sample, printed with its SI prefix (for example "95.1ns").
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(callLength), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename T>
void BM_FilterBankConvolver(benchmark::State& state)
{
    const auto tapCount = static_cast<std::size_t>(state.range(0));
    const auto callLength = static_cast<std::size_t>(state.range(1));
    const auto taps = bankTaps<T>(tapCount);
    std::vector<const T*> pointers;
    for (const auto& filter : taps)
        pointers.push_back(filter.data());
    const vq::fftconvolver::PartitionPlan plan =
        vq::fftconvolver::plan_partitions(tapCount, callLength, bands, sizeof(T) == sizeof(double));
    auto bank = std::make_shared<vq::fftconvolver::FilterBankSpectra<T>>();
    bank->initialize(pointers.data(), bands, tapCount, plan);
    vq::fftconvolver::FilterBankConvolver<T> convolver;
    convolver.initialize(bank);

    const auto input = vq::test::whiteNoise<T>(callLength, 99);
    std::vector<std::vector<T>> outputs(bands, std::vector<T>(callLength));
    T* outputPointers[bands];
    for (std::size_t f = 0; f < bands; ++f)
        outputPointers[f] = outputs[f].data();
    for (auto _ : state)
    {
        convolver.process(input.data(), outputPointers, callLength);
        benchmark::DoNotOptimize(outputPointers[0]);
        benchmark::ClobberMemory();
    }
    perSample(state, callLength);
    state.counters["head"] = static_cast<double>(plan.stages.front().size);
    state.counters["stages"] = static_cast<double>(plan.stages.size());
}

template <typename T>
void BM_FiveFFTConvolvers(benchmark::State& state)
{
    const auto tapCount = static_cast<std::size_t>(state.range(0));
    const auto callLength = static_cast<std::size_t>(state.range(1));
    const auto taps = bankTaps<T>(tapCount);
    std::vector<std::unique_ptr<vq::fftconvolver::FFTConvolver<T>>> convolvers;
    for (const auto& filter : taps)
    {
        convolvers.push_back(std::make_unique<vq::fftconvolver::FFTConvolver<T>>());
        convolvers.back()->initialize(filter.data(), filter.size());
    }
    const auto input = vq::test::whiteNoise<T>(callLength, 99);
    std::vector<std::vector<T>> outputs(bands, std::vector<T>(callLength));
    for (auto _ : state)
    {
        for (std::size_t f = 0; f < bands; ++f)
            convolvers[f]->process(input.data(), outputs[f].data(), callLength);
        benchmark::DoNotOptimize(outputs[0].data());
        benchmark::ClobberMemory();
    }
    perSample(state, callLength);
}

void arguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"taps", "call"});
    benchmark->Args({4096, 64})->Args({4096, 512});
    benchmark->Args({8192, 128})->Args({8192, 1024});
    benchmark->Args({16384, 256})->Args({16384, 2048});
}

// The head's transforms alone, as every call runs them: the spectrum of a partition being collected
// (half the points, the rest zero) and the inverse of a product sum, through one RealFft of
// 2^order points, with the kernels limited to one form (0 baseline, 1 AVX, 2 AVX-512; one the
// machine does not run is skipped).
template <typename T>
void BM_HeadTransforms(benchmark::State& state)
{
    const auto order = static_cast<std::int32_t>(state.range(0));
    const auto form = static_cast<vq::simd::Form>(state.range(1));
    if (vq::simd::limit_kernel_form(form) != form)
        state.SkipWithError("this processor does not run that form");
    vq::fftconvolver::RealFft<T> fft;
    fft.init(order);
    const std::size_t n = fft.size;
    const auto samples = vq::test::whiteNoise<T>(n / 2, 7);
    vq::fftconvolver::SplitComplex<T> spectrum;
    spectrum.resize(n / 2 + 1);
    for (auto _ : state)
    {
        vq::fftconvolver::forward_transform(fft, samples.data(), n / 2, spectrum);
        vq::fftconvolver::inverse_transform(fft, spectrum.re(), spectrum.im());
        benchmark::DoNotOptimize(fft.buffer.data());
        benchmark::ClobberMemory();
    }
    vq::simd::limit_kernel_form(vq::simd::Form::avx512);
}

void headArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"order", "form"});
    for (const int order : {7, 8, 10})
        for (const int form : {0, 1, 2})
            benchmark->Args({order, form});
}

BENCHMARK_TEMPLATE(BM_FilterBankConvolver, float)->Apply(arguments);
BENCHMARK_TEMPLATE(BM_FiveFFTConvolvers, float)->Apply(arguments);
BENCHMARK_TEMPLATE(BM_FilterBankConvolver, double)->Apply(arguments);
BENCHMARK_TEMPLATE(BM_FiveFFTConvolvers, double)->Apply(arguments);
BENCHMARK_TEMPLATE(BM_HeadTransforms, float)->Apply(headArguments);
BENCHMARK_TEMPLATE(BM_HeadTransforms, double)->Apply(headArguments);

} // namespace
