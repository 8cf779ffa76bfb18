// The engine's cost call by call over a steady stream of short host blocks: whether one call in
// many does the work of a long partition, a window or a centre-extraction block (a callback
// spike), and what a frame costs at each block length.
//
// Method: every case builds a stereo engine at 48 kHz (every band compressing at ratio 4 and
// -30 dB, link, weighting and make-up gain on, program-like noise) set up for the block it then
// gets, as a plug-in that runs its engine in blocks of that length does. It feeds the engine the
// fill length and a quarter second untimed, then one second in calls of `block` frames, each
// call timed in the thread's CPU time (clock_gettime(CLOCK_THREAD_CPUTIME_ID): no time-stamp
// counter, and time the thread spends descheduled does not count). The same stream runs
// `repeats` times, each with a fresh engine and the same input, and every call keeps the least
// of its times: a call's own cost, without the interrupts and cache misses another process
// caused in one of the runs, less what an empty interval between two reads of the clock measures
// (the clock's own cost, a system call of over a microsecond on some virtual machines, which would
// otherwise weigh on short calls alone; the counter `clock_us`). Counters: `median_us` and `max_us` over the calls of
// the stream, `max_over_median`, `p99_us`, and `ns_per_frame` (the calls' kept times summed, per frame).
#include "EngineBenchSettings.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

/** The median CPU time an empty interval between two reads of the thread's clock measures. */
double empty_interval_seconds()
{
    std::vector<double> tries(101);
    for (double& t : tries)
    {
        const double start = thread_seconds();
        t = thread_seconds() - start;
    }
    std::nth_element(tries.begin(), tries.begin() + std::ptrdiff_t(tries.size() / 2), tries.end());
    return tries[tries.size() / 2];
}

/** Per call of one stream: the least CPU time in seconds over `repeats` runs of it, less `clockCost`. */
std::vector<double> call_times(const Static& record, std::uint32_t block, int repeats, double clockCost)
{
    const Dynamic settings = orvane3::bench::everyBandCompressing();
    const std::size_t timedFrames = std::size_t(orvane3::bench::benchRate);
    const std::size_t calls = timedFrames / block;
    const orvane3::bench::StereoNoise input(4 * timedFrames);
    std::vector<double> least(calls, std::numeric_limits<double>::infinity());
    std::vector<float> left(block), right(block);
    for (int run = 0; run < repeats; ++run)
    {
        auto engine = vq::orvane::v3::Constructor{}(record, block);
        engine->set_dynamic(settings);
        engine->reset();
        const std::size_t untimed = (std::size_t(engine->fill_length()) + timedFrames / 4 + block - 1) / block * block;
        std::size_t offset = 0;
        const auto call = [&]() {
            std::copy_n(input.left.begin() + offset, block, left.begin());
            std::copy_n(input.right.begin() + offset, block, right.begin());
            offset += block;
            float* io[2] = {left.data(), right.data()};
            engine->set_dynamic(settings);
            engine->process(io, nullptr, block);
            benchmark::DoNotOptimize(left.data());
        };
        while (offset < untimed)
            call();
        for (std::size_t k = 0; k < calls; ++k)
        {
            const double start = thread_seconds();
            call();
            least[k] = std::min(least[k], std::max(thread_seconds() - start - clockCost, 0.0));
        }
    }
    return least;
}

void EngineCallCost(benchmark::State& state)
{
    Static record = orvane3::bench::stereoRecord(static_cast<std::int32_t>(state.range(0)));
    record.topology = static_cast<std::int32_t>(state.range(1));
    const auto block = static_cast<std::uint32_t>(state.range(2));
    constexpr int repeats = 5;
    std::vector<double> times;
    const double clockCost = empty_interval_seconds();
    for (auto _ : state)
        times = call_times(record, block, repeats, clockCost);
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double total = 0.0;
    for (const double t : times)
        total += t;
    const double median = sorted[sorted.size() / 2];
    state.counters["median_us"] = median * 1e6;
    state.counters["max_us"] = sorted.back() * 1e6;
    state.counters["p99_us"] = sorted[sorted.size() * 99 / 100] * 1e6;
    state.counters["max_over_median"] = sorted.back() / median;
    state.counters["ns_per_frame"] = total / double(times.size() * block) * 1e9;
    state.counters["clock_us"] = clockCost * 1e6;
}
BENCHMARK(EngineCallCost)
    ->ArgNames({"quality", "topology", "block"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {16, 32, 64, 128, 256, 512, 2048}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
