// Centre extraction cost per engine block of W samples, and its parts.
//
// Method: each case runs its operation on the same preallocated buffers over
// and over (throughput); inputs are white noise, so every bin takes the full
// per-bin path. BM_ExtractCentre is the whole block at the host rate given as
// argument (W = 1024 at 48 kHz, where one block is 21.3 ms of audio). The
// parts are at W = 1024: two forward and one inverse transform of 4096
// samples, and the per-bin estimate over 2049 bins, against two baselines:
// FFTW's r2c of the same size (FFTW_MEASURE, double) and the per-bin rule
// written with the C library's hypot, atan2, fmod and pow, one bin at a time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "support/Signals.h"
#include "vq/AudioRange.h"
#include "vq/orvane/CcsRealFft.h"
#include "vq/orvane/CentreEstimate.h"
#include "vq/orvane/CentreExtraction.h"

namespace {

template <typename T>
void BM_ExtractCentre(benchmark::State& state)
{
    vq::orvane::CentreExtraction<T> extraction;
    if (!extraction.setup(static_cast<std::uint32_t>(state.range(0))))
    {
        state.SkipWithError("host rate refused");
        return;
    }
    const std::size_t w = extraction.block_length();
    std::vector<T> input = vq::test::whiteNoise<T>(2 * w, 1);
    std::vector<T> output(3 * w);
    const auto io = vq::make_range(input.data(), 2, w);
    const auto upmix = vq::make_range(output.data(), 3, w);
    for (auto _ : state)
    {
        extraction.extractCentre(io, upmix);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w));
    state.counters["W"] = static_cast<double>(w);
}
BENCHMARK_TEMPLATE(BM_ExtractCentre, float)->Arg(48000)->Arg(96000)->Arg(192000)->Arg(384000);
BENCHMARK_TEMPLATE(BM_ExtractCentre, double)->Arg(48000)->Arg(96000)->Arg(192000)->Arg(384000);

template <typename T>
void BM_CentreEstimate(benchmark::State& state)
{
    const std::size_t bins = 2049;
    const auto left = vq::test::whiteNoise<T>(2 * bins, 2);
    const auto right = vq::test::whiteNoise<T>(2 * bins, 3);
    const std::vector<T> weights(bins, T(1));
    std::vector<T> centre(2 * bins);
    for (auto _ : state)
    {
        vq::orvane::estimateCentre(left.data(), right.data(), weights.data(), centre.data(), bins, 2);
        benchmark::DoNotOptimize(centre.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bins));
}
BENCHMARK_TEMPLATE(BM_CentreEstimate, float);
BENCHMARK_TEMPLATE(BM_CentreEstimate, double);

// Baseline: the per-bin rule with the C library's functions, one bin at a time.
void BM_CentreEstimateWithLibm(benchmark::State& state)
{
    const std::size_t bins = 2049;
    const auto left = vq::test::whiteNoise<double>(2 * bins, 2);
    const auto right = vq::test::whiteNoise<double>(2 * bins, 3);
    std::vector<double> centre(2 * bins);
    const double pi = 3.14159265358979323846;
    for (auto _ : state)
    {
        for (std::size_t k = 2; k < bins; ++k)
        {
            const double lr = left[2 * k], li = left[2 * k + 1], rr = right[2 * k], ri = right[2 * k + 1];
            const double ml = std::hypot(lr, li), mr = std::hypot(rr, ri);
            const double a = ml + mr == 0.0 ? 0.0 : (ml - mr) / (ml + mr);
            double d = std::fmod(std::atan2(li, lr) - std::atan2(ri, rr), 2.0 * pi);
            if (d < 0.0)
                d += 2.0 * pi;
            if (d >= pi)
                d -= 2.0 * pi;
            const double v = (1.0 - std::fabs(d / pi)) * (1.0 - std::fabs(a));
            const double s = static_cast<float>(std::pow(v, 2.0) * 0.5 + 0.5);
            const double dr = rr - lr, di = ri - li, l = std::hypot(dr, di);
            double cr = lr, ci = li;
            if (l != 0.0)
            {
                const double ur = dr / l, ui = di / l, t = lr * ur + li * ui;
                if (t < 0.0 && -t >= l)
                    cr = rr, ci = ri;
                else if (t < 0.0)
                    cr = lr - t * ur, ci = li - t * ui;
            }
            centre[2 * k] = s * cr;
            centre[2 * k + 1] = s * ci;
        }
        benchmark::DoNotOptimize(centre.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bins));
}
BENCHMARK(BM_CentreEstimateWithLibm);

template <typename T>
void BM_CcsRealFftForward(benchmark::State& state)
{
    vq::orvane::CcsRealFft<T> fft;
    fft.setup(static_cast<std::uint32_t>(state.range(0)));
    const auto samples = vq::test::whiteNoise<T>(fft.size(), 4);
    std::vector<T> spectrum(fft.size() + 2);
    for (auto _ : state)
    {
        fft.forward(samples.data(), spectrum.data());
        benchmark::DoNotOptimize(spectrum.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(BM_CcsRealFftForward, float)->Arg(12);
BENCHMARK_TEMPLATE(BM_CcsRealFftForward, double)->Arg(12);

template <typename T>
void BM_CcsRealFftInverse(benchmark::State& state)
{
    vq::orvane::CcsRealFft<T> fft;
    fft.setup(static_cast<std::uint32_t>(state.range(0)));
    const auto spectrum = vq::test::whiteNoise<T>(fft.size() + 2, 5);
    std::vector<T> samples(fft.size());
    for (auto _ : state)
    {
        fft.inverse(spectrum.data(), samples.data());
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(BM_CcsRealFftInverse, float)->Arg(12);
BENCHMARK_TEMPLATE(BM_CcsRealFftInverse, double)->Arg(12);

// Baseline: FFTW's real forward transform of the same size.
void BM_FftwForward(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    double* samples = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* spectrum = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, samples, spectrum, FFTW_MEASURE);
    const auto input = vq::test::whiteNoise<double>(static_cast<std::size_t>(n), 4);
    std::copy(input.begin(), input.end(), samples);
    for (auto _ : state)
    {
        fftw_execute(plan);
        benchmark::DoNotOptimize(spectrum);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(samples);
}
BENCHMARK(BM_FftwForward)->Arg(12);

} // namespace
