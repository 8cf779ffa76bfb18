// The envelope followers of every band and channel over one processing-rate
// block (64 or 2048 samples): all of them in one call (side by side in vector
// lanes) against one call per band (its channels side by side). `followers`
// is bands × channels: the product's bands in stereo, and in centre/side.
// Items are follower samples.
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Signals.h"
#include "vq/orvane/EnvelopeFollowers.h"
#include "vq/orvane/v3/BandLayout.h"

namespace {

template <typename T>
struct Buffers
{
    std::size_t followers, length;
    std::vector<T> detector, attack, release, envelope, state;
    std::vector<vq::orvane::EnvelopeRow<T>> rows;

    Buffers(std::size_t count, std::size_t samples)
        : followers(count), length(samples), detector(vq::test::whiteNoise<T>(count * samples, 3, 0.5)),
          attack(count * samples, T(0.99)), release(count * samples, T(0.9999)), envelope(count * samples),
          state(count, T(0))
    {
        for (std::size_t j = 0; j < count; ++j)
            rows.push_back({detector.data() + j * samples, attack.data() + j * samples, release.data() + j * samples,
                            envelope.data() + j * samples, &state[j]});
    }
};

template <typename T>
void FollowersAllAtOnce(benchmark::State& state)
{
    Buffers<T> b(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state)
    {
        vq::orvane::follow_envelopes(b.rows.data(), b.followers, b.length);
        benchmark::DoNotOptimize(b.envelope.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * b.followers * b.length));
}

template <typename T>
void FollowersBandByBand(benchmark::State& state)
{
    Buffers<T> b(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const std::size_t channels = b.followers % 3 == 0 ? 3 : 2;
    for (auto _ : state)
    {
        for (std::size_t j = 0; j < b.followers; j += channels)
            vq::orvane::follow_envelopes(b.rows.data() + j, channels, b.length);
        benchmark::DoNotOptimize(b.envelope.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * b.followers * b.length));
}

void arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"followers", "samples"});
    constexpr auto bands = static_cast<long>(vq::orvane::v3::BandLayout::count);
    for (const long followers : {2 * bands, 3 * bands})
        for (const long samples : {64, 2048})
            b->Args({followers, samples});
}

BENCHMARK_TEMPLATE(FollowersAllAtOnce, float)->Apply(arguments);
BENCHMARK_TEMPLATE(FollowersBandByBand, float)->Apply(arguments);
BENCHMARK_TEMPLATE(FollowersAllAtOnce, double)->Apply(arguments);
BENCHMARK_TEMPLATE(FollowersBandByBand, double)->Apply(arguments);

} // namespace
