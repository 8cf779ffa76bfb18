// The whole engine against the least its band split could cost: FFTW's time for the real
// transforms the split's partition plan runs, for the same audio.
//
// Method: one stereo engine per quality (48 kHz, every band compressing, as in EngineBench),
// set up for the host block it then gets. The plan is the one the engine makes (same taps, call
// length and sample width). Per second of audio at the processing rate, with calls of
// block × oversampling samples, the head stage runs one forward transform per channel and one
// inverse per channel and filter for every piece of a call (a call shorter than the head is one
// piece), and every later stage the same once per completed partition; the forward transforms
// take the zero-stuffed input's nonzero samples only (1/oversampling as many points). Each
// transform is timed as FFTW's out-of-place r2c or c2r planned with FFTW_MEASURE. Engine blocks
// and FFTW transforms alternate in short runs, so both see the same clock and load; the counters
// are the two times per audio second and `ratio` = engine / FFTW.
#include "EngineBenchSettings.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/Processor.h"
#include "vq/orvane/v3/parameter/Dynamic.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <fftw3.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Dynamic;

using orvane3::bench::everyBandCompressing;
using orvane3::bench::stereoRecord;

constexpr std::uint32_t hostRate = orvane3::bench::benchRate;
constexpr std::size_t channelCount = 2;

/** FFTW's real transform of one size in one direction, with its number per audio second. */
class FftwTransform
{
public:
    FftwTransform(std::size_t points, bool forward, double perSecond)
        : size(points), runs(perSecond), samples(fftw_alloc_real(points)), spectrum(fftw_alloc_complex(points / 2 + 1)),
          plan(forward ? fftw_plan_dft_r2c_1d(static_cast<int>(points), samples, spectrum, FFTW_MEASURE)
                       : fftw_plan_dft_c2r_1d(static_cast<int>(points), spectrum, samples, FFTW_MEASURE))
    {
        std::mt19937 generator(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (std::size_t k = 0; k < points; ++k)
            samples[k] = noise(generator);
        for (std::size_t k = 0; k <= points / 2; ++k)
        {
            spectrum[k][0] = noise(generator);
            spectrum[k][1] = noise(generator);
        }
    }
    ~FftwTransform()
    {
        fftw_destroy_plan(plan);
        fftw_free(spectrum);
        fftw_free(samples);
    }
    FftwTransform(const FftwTransform&) = delete;
    FftwTransform& operator=(const FftwTransform&) = delete;

    /** Seconds one audio second's transforms take, timed over `repeats` runs. */
    double seconds_per_audio_second(int repeats)
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i)
        {
            fftw_execute(plan);
            benchmark::DoNotOptimize(samples);
            benchmark::DoNotOptimize(spectrum);
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / repeats * runs;
    }

private:
    std::size_t size;
    double runs;
    double* samples;
    fftw_complex* spectrum;
    fftw_plan plan;
};

template <typename T>
std::vector<std::unique_ptr<FftwTransform>> plan_transforms(const vq::orvane::v3::Processor<T>& engine,
                                                            std::uint32_t block)
{
    const auto& setup = engine.parameters();
    const std::size_t bands = setup.bandFilters.size();
    const std::size_t factor = engine.oversampling();
    const std::size_t call = std::size_t(block) * factor;
    const auto plan = vq::fftconvolver::plan_partitions(setup.bandFilters[0].length, call, bands, sizeof(T) == 8);
    const double rate = double(setup.processingRate);
    std::vector<std::unique_ptr<FftwTransform>> transforms;
    for (std::size_t s = 0; s < plan.stages.size(); ++s)
    {
        const std::size_t size = plan.stages[s].size;
        const double runs = s == 0 ? rate / double(call) * double((call + size - 1) / size) : rate / double(size);
        // The input is zero-stuffed by the oversampling factor: the split forms its spectra from the
        // nonzero samples by transforms 1/factor as long (no shorter than 8 points), as FFTW would.
        const std::size_t stride = vq::fftconvolver::FilterBankConvolver<T>::input_stride(size, factor);
        transforms.push_back(std::make_unique<FftwTransform>(2 * size / stride, true, runs * channelCount));
        transforms.push_back(std::make_unique<FftwTransform>(2 * size, false, runs * channelCount * double(bands)));
    }
    return transforms;
}

template <typename T>
void EngineVsFftw(benchmark::State& state, std::int32_t quality)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const auto built = vq::orvane::v3::Constructor{}(stereoRecord(quality), block);
    auto& engine = dynamic_cast<vq::orvane::v3::Processor<T>&>(*built);
    const Dynamic settings = everyBandCompressing();
    engine.set_dynamic(settings);
    engine.reset();
    auto transforms = plan_transforms(engine, block);

    const orvane3::bench::StereoNoise input(2 * hostRate);
    const std::vector<float>& left = input.left;
    const std::vector<float>& right = input.right;
    const std::size_t length = left.size();
    std::vector<float> ioLeft(block);
    std::vector<float> ioRight(block);
    float* bandOutputs[2 * vq::orvane::v3::BandLayout::count] = {};

    using Clock = std::chrono::steady_clock;
    const std::size_t blocksPerRun = std::max<std::size_t>(1, hostRate / 10 / block);
    double engineSeconds = 0.0;
    double audioSeconds = 0.0;
    double fftwSeconds = 0.0;
    std::size_t offset = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < blocksPerRun; ++i)
        {
            if (offset + block > length)
                offset = 0;
            std::copy(left.begin() + offset, left.begin() + offset + block, ioLeft.begin());
            std::copy(right.begin() + offset, right.begin() + offset + block, ioRight.begin());
            float* io[2] = {ioLeft.data(), ioRight.data()};
            engine.set_dynamic(settings);
            engine.process(io, bandOutputs, block);
            benchmark::DoNotOptimize(ioLeft.data());
            offset += block;
        }
        engineSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        audioSeconds += double(blocksPerRun * block) / hostRate;
        for (auto& sized : transforms)
            fftwSeconds += sized->seconds_per_audio_second(16) * double(blocksPerRun * block) / hostRate;
    }
    state.counters["engine_s_per_s"] = engineSeconds / audioSeconds;
    state.counters["fftw_s_per_s"] = fftwSeconds / audioSeconds;
    state.counters["ratio"] = engineSeconds / fftwSeconds;
}

void EngineVsFftwQ0(benchmark::State& state)
{
    EngineVsFftw<float>(state, 0);
}
void EngineVsFftwQ1(benchmark::State& state)
{
    EngineVsFftw<float>(state, 1);
}
void EngineVsFftwQ2(benchmark::State& state)
{
    EngineVsFftw<double>(state, 2);
}
BENCHMARK(EngineVsFftwQ0)->ArgName("block")->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineVsFftwQ1)->ArgName("block")->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineVsFftwQ2)->ArgName("block")->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace
