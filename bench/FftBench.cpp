// The 2048-point real transform pair (forward then inverse) that the
// convolver runs for every piece of input, against FFTW's r2c + c2r pair of
// the same size, planned with FFTW_MEASURE. Both work in place on data that
// stays in L1; the inverse output is not rescaled, as in the convolver.
//
// BM_RealFftPairVsFftw alternates short runs of both and reports their time
// ratio (ours / FFTW) as the counter `ratio`, so both see the same clock and
// load. Our pair runs with its AVX kernels (avx:1, where the processor has
// them) and with the SSE2 baseline kernels (avx:0).
#include <chrono>
#include <complex>
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "support/Signals.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/simd/Dispatch.h"

namespace {

constexpr std::int32_t order = 11;
constexpr std::size_t size = std::size_t{1} << order;

class OurPair
{
public:
    OurPair()
    {
        fft.init(order);
        fft.buffer = vq::test::whiteNoise<double>(size, 1);
    }

    void run()
    {
        vq::fftconvolver::real_dft(size, +1, fft.buffer.data(), fft.workTable.data(), fft.trigTable.data());
        vq::fftconvolver::real_dft(size, -1, fft.buffer.data(), fft.workTable.data(), fft.trigTable.data());
        // Keep the data bounded: the pair returns (n/2)·x.
        fft.buffer[0] *= fft.inverseScale;
        benchmark::DoNotOptimize(fft.buffer.data());
    }

private:
    vq::fftconvolver::RealFft<double> fft;
};

class FftwPair
{
public:
    FftwPair()
        : samples(fftw_alloc_real(size)), spectrum(fftw_alloc_complex(size / 2 + 1)),
          forward(fftw_plan_dft_r2c_1d(static_cast<int>(size), samples, spectrum, FFTW_MEASURE)),
          backward(fftw_plan_dft_c2r_1d(static_cast<int>(size), spectrum, samples, FFTW_MEASURE))
    {
        const auto values = vq::test::whiteNoise<double>(size, 1);
        std::copy(values.begin(), values.end(), samples);
    }
    ~FftwPair()
    {
        fftw_destroy_plan(backward);
        fftw_destroy_plan(forward);
        fftw_free(spectrum);
        fftw_free(samples);
    }
    FftwPair(const FftwPair&) = delete;
    FftwPair& operator=(const FftwPair&) = delete;

    void run()
    {
        fftw_execute(forward);
        fftw_execute(backward);
        samples[0] *= 1.0 / size;
        benchmark::DoNotOptimize(samples);
    }

private:
    double* samples;
    fftw_complex* spectrum;
    fftw_plan forward;
    fftw_plan backward;
};

// Selects the kernel form for one benchmark and restores the default after it.
class KernelForm
{
public:
    explicit KernelForm(const benchmark::State& state) { vq::simd::enable_avx_kernels(state.range(0) != 0); }
    ~KernelForm() { vq::simd::enable_avx_kernels(true); }
    KernelForm(const KernelForm&) = delete;
    KernelForm& operator=(const KernelForm&) = delete;
};

void BM_RealFftPair(benchmark::State& state)
{
    const KernelForm form(state);
    OurPair pair;
    for (auto _ : state)
        pair.run();
}
BENCHMARK(BM_RealFftPair)->ArgName("avx")->Arg(1)->Arg(0);

void BM_FftwR2cC2rPair(benchmark::State& state)
{
    FftwPair pair;
    for (auto _ : state)
        pair.run();
}
BENCHMARK(BM_FftwR2cC2rPair);

void BM_RealFftPairVsFftw(benchmark::State& state)
{
    const KernelForm form(state);
    using Clock = std::chrono::steady_clock;
    constexpr int runLength = 64;
    OurPair ours;
    FftwPair fftw;
    Clock::duration oursTime{}, fftwTime{};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int i = 0; i < runLength; ++i)
            ours.run();
        const auto middle = Clock::now();
        for (int i = 0; i < runLength; ++i)
            fftw.run();
        const auto end = Clock::now();
        oursTime += middle - start;
        fftwTime += end - middle;
    }
    const double pairs = static_cast<double>(state.iterations()) * runLength;
    state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(oursTime).count() / pairs;
    state.counters["fftw_ns"] = std::chrono::duration<double, std::nano>(fftwTime).count() / pairs;
    state.counters["ratio"] = static_cast<double>(oursTime.count()) / static_cast<double>(fftwTime.count());
}
BENCHMARK(BM_RealFftPairVsFftw)->ArgName("avx")->Arg(1)->Arg(0);

} // namespace
