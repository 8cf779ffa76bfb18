// The gain computer's curve over a processing-rate block of 2048 samples:
// the vectorised power against std::pow per sample (the scalar curve), with
// every envelope above the threshold (`above` 1) or none (0). Items are
// samples. Independent calls: throughput.
#include <cmath>
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Signals.h"
#include "vq/orvane/GainCurve.h"

namespace {

// Both benchmarks time only their inner loops over the same envelopes, built once outside the loop
// by envelopes(). The vector case passes gain_curve constant ramps, threshold 0.0316 and inverse
// ratio 0.25, plus a per-sample index. The scalar case computes the same threshold and ratio with
// std::pow.
constexpr std::size_t block = 2048;

template <typename T>
std::vector<T> envelopes(bool above)
{
    std::vector<T> e = vq::test::whiteNoise<T>(block, 7, 0.5);
    for (T& x : e)
        x = above ? T(0.05) + std::fabs(x) : T(0.01) * std::fabs(x);
    return e;
}

template <typename T>
void GainCurveVector(benchmark::State& state)
{
    const auto e = envelopes<T>(state.range(0) != 0);
    std::vector<T> index(block), gain(block);
    // index[k] = k is filled once, before timing, so the loop measures gain_curve alone.
    for (std::size_t k = 0; k < block; ++k)
        index[k] = T(k);
    const vq::orvane::GainCurveRamp<T> threshold{T(0.0316), T(0), false};
    const vq::orvane::GainCurveRamp<T> inverseRatio{T(0.25), T(0), false};
    for (auto _ : state)
    {
        vq::orvane::gain_curve(e.data(), index.data(), block, threshold, inverseRatio, gain.data());
        benchmark::DoNotOptimize(gain.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block));
}

template <typename T>
void GainCurveScalarPow(benchmark::State& state)
{
    const auto e = envelopes<T>(state.range(0) != 0);
    std::vector<T> gain(block);
    // exponent = 0.25 − 1 = −0.75, so an envelope of 0.0632 (twice the threshold) gives 2^−0.75 ≈
    // 0.59, and anything at or below the threshold gives 1.
    const T threshold = T(0.0316), exponent = T(0.25) - T(1);
    for (auto _ : state)
    {
        for (std::size_t k = 0; k < block; ++k)
            gain[k] = e[k] > threshold ? std::pow(e[k] / threshold, exponent) : T(1);
        benchmark::DoNotOptimize(gain.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block));
}

BENCHMARK_TEMPLATE(GainCurveVector, float)->ArgName("above")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(GainCurveScalarPow, float)->ArgName("above")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(GainCurveVector, double)->ArgName("above")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(GainCurveScalarPow, double)->ArgName("above")->Arg(1)->Arg(0);

} // namespace
