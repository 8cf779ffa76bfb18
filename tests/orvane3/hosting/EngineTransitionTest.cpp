// The audio thread's change from one engine to the next, with stand-in engines of other band counts than the
// product's: each engine writes a level of its own to every output it is given, so every output sample shows
// which engine is heard and how far the cross-fade has come. The expected timeline is worked out here from the
// documented rules: the new engine fills, both probe their levels, the new one takes the old one's dynamics, its
// latency drains, then the outputs fade from old to new (each step taken at the end of the host block in which
// it became due).
#include "orvane3/hosting/EngineTransition.h"
#include "orvane3/hosting/InstalledEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using vq::jp::orvane3::EngineTransition;
using vq::jp::orvane3::InstalledEngine;
using vq::jp::orvane3::ProcessorInfo;
using vq::orvane::v3::Interface;
using vq::orvane::v3::Meters;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

constexpr int rate = 48000;
constexpr std::uint32_t probeLength = 2400; // 50 ms
constexpr std::uint32_t fadeLength = 960;   // 20 ms

/** The output an engine writes: its level, told apart by channel or band slot. */
float mainOutput(float level, std::size_t channel)
{
    return level + 0.001f * static_cast<float>(channel);
}
float bandOutput(float level, std::size_t slot)
{
    return level + 0.01f * static_cast<float>(slot + 1);
}

/**
 * A stand-in engine of `bands` bands: replaces every main channel and fills every band-output pointer it is
 * handed (two per band) with its own constant outputs, and records what it was asked to do and when, counted in
 * the samples it had processed.
 */
class LevelEngine : public Interface
{
public:
    LevelEngine(std::size_t bands, float outputLevel, std::int32_t latencySamples, std::int32_t fillSamples)
        : bandSlots(2 * bands), level(outputLevel), latencyLength(latencySamples), fillLength(fillSamples),
          bandEnabled(bands, true)
    {
        record.sampleRate = rate;
        record.channels = 2;
        meterBlock.loudness[0].peak = outputLevel;
        inputSums.reserve(100000);
        probeStartedAt.reserve(10);
        carriedFrom.reserve(10);
    }

    std::int32_t latency() const override { return latencyLength; }
    const Static& static_parameters() const override { return record; }
    std::int32_t fill_length() const override { return fillLength; }
    bool set_dynamic(const Dynamic&) override { return true; }
    void reset() override {}
    bool process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples) override
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            if (io[c] != nullptr)
                for (std::uint32_t k = 0; k < numSamples; ++k)
                {
                    sum += io[c][k] * static_cast<double>(c + 1);
                    io[c][k] = mainOutput(level, c);
                }
        // A disabled band's outputs are not written, as the engine leaves them.
        for (std::size_t b = 0; b < bandSlots; ++b)
            if (bandOutputs[b] != nullptr && bandEnabled[b / 2])
                std::fill(bandOutputs[b], bandOutputs[b] + numSamples, bandOutput(level, b));
        inputSums.push_back(sum);
        processed += numSamples;
        return true;
    }
    void start_level_probe() override { probeStartedAt.push_back(processed); }
    void carry_dynamics_from(const Interface& previous) override
    {
        carriedFrom.push_back(&previous);
        carriedAt = processed;
    }
    void reset_meters() override
    {
        ++meterResets;
        meterBlock = Meters::at_rest();
    }
    const Meters& meters() const override { return meterBlock; }

    const std::size_t bandSlots;
    const float level;
    Static record;
    Meters meterBlock{};
    std::int32_t latencyLength;
    std::int32_t fillLength;
    std::vector<bool> bandEnabled;

    std::uint64_t processed = 0;
    /** Per process call: the weighted sum of the input it got (the same input gives the same sums). */
    std::vector<double> inputSums;
    std::vector<std::uint64_t> probeStartedAt;
    std::vector<const Interface*> carriedFrom;
    std::uint64_t carriedAt = 0;
    int meterResets = 0;
};

std::shared_ptr<InstalledEngine> install(std::shared_ptr<LevelEngine> engine)
{
    auto info = std::make_shared<ProcessorInfo>(engine->static_parameters());
    return std::make_shared<InstalledEngine>(InstalledEngine{std::move(engine), std::move(info)});
}

/** The first block end at or after `sample`, counted from the start of the change. */
std::uint64_t firstBlockEndFrom(const std::vector<std::uint64_t>& blockEnds, std::uint64_t sample)
{
    const auto found = std::lower_bound(blockEnds.begin(), blockEnds.end(), sample);
    return found == blockEnds.end() ? ~std::uint64_t(0) : *found;
}

struct Change
{
    const char* name;
    std::size_t bands;
    std::int32_t oldLatency;
    std::int32_t newLatency;
    std::int32_t newFill;
    /** Fixed host block length, or 0 for random lengths from 1 to 3000 drawn from `seed`. */
    std::uint32_t block;
    std::uint32_t seed;
};

TEST(EngineTransition, OldEngineHeardUntilTheNewOneHasTakenItsDynamicsAndDrainedThenEveryOutputFades)
{
    const Change changes[] = {
        {"three bands, one latency, blocks of 256", 3, 300, 300, 1000, 256, 0},
        {"eight bands, latency changed, host blocks longer than a piece", 8, 100, 700, 2000, 5000, 0},
        {"one band, latency changed, random blocks", 1, 500, 64, 64, 0, 11},
        {"seven bands, one latency, random blocks", 7, 250, 250, 900, 0, 29},
        {"two bands, latency grown, blocks of 64", 2, 100, 700, 300, 64, 0},
        {"four bands, latency shrunk, blocks of 100", 4, 900, 150, 150, 100, 0},
        {"two bands, one latency, blocks of one sample", 2, 40, 40, 40, 1, 0},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        const float oldLevel = 1.0f;
        const float newLevel = 3.0f;
        EngineTransition transition(change.bands);
        auto oldEngine = std::make_shared<LevelEngine>(change.bands, oldLevel, change.oldLatency, change.oldLatency);
        auto newEngine = std::make_shared<LevelEngine>(change.bands, newLevel, change.newLatency, change.newFill);
        auto previous = install(oldEngine);
        const auto next = install(newEngine);
        // The processor's hand-over keeps a reference to a replaced engine (its timer frees it), so the
        // transition never drops the last one on the audio thread.
        transition.begin(previous, *next);
        ASSERT_TRUE(transition.active());
        EXPECT_EQ(previous.use_count(), 2);

        // Host buffers: two main channels and every band slot but each third one (the last always wanted).
        const std::size_t slots = 2 * change.bands;
        std::vector<bool> wanted(slots);
        for (std::size_t b = 0; b < slots; ++b)
            wanted[b] = b % 3 != 1 || b + 1 == slots;

        std::mt19937 random(change.seed);
        std::uniform_int_distribution<std::uint32_t> randomLength(1, 3000);
        std::vector<std::uint64_t> blockEnds;
        std::vector<bool> oldMetersReturned;
        // Per output sample: main channel 0, then every wanted band slot, in host order.
        std::vector<std::vector<float>> heard(1 + slots);
        std::uint64_t total = 0;
        std::vector<float> main0, main1;
        std::vector<std::vector<float>> bandBuffers(slots);
        bool allocated = false;
        for (int extraBlocks = 2; extraBlocks > 0 && blockEnds.size() < 10000;)
        {
            const std::uint32_t length = change.block != 0 ? change.block : randomLength(random);
            main0.assign(length, 0.25f);
            main1.assign(length, -0.5f);
            float* io[2] = {main0.data(), main1.data()};
            std::vector<float*> bandOutputs(slots, nullptr);
            for (std::size_t b = 0; b < slots; ++b)
            {
                bandBuffers[b].assign(length, -7.0f);
                if (wanted[b])
                    bandOutputs[b] = bandBuffers[b].data();
            }
            const Meters* meters = nullptr;
            {
                const vq::test::AllocationCounter counter;
                meters = &transition.process(*newEngine, Dynamic{}, io, bandOutputs.data(), length);
                allocated = allocated || counter.allocations() != 0 || counter.deallocations() != 0;
            }
            oldMetersReturned.push_back(meters == &oldEngine->meters());
            ASSERT_TRUE(meters == &oldEngine->meters() || meters == &newEngine->meters());
            total += length;
            blockEnds.push_back(total);
            heard[0].insert(heard[0].end(), main0.begin(), main0.end());
            for (std::size_t b = 0; b < slots; ++b)
                heard[1 + b].insert(heard[1 + b].end(), bandBuffers[b].begin(), bandBuffers[b].end());
            if (!transition.active())
                --extraBlocks;
        }
        EXPECT_FALSE(allocated) << "the change allocated or freed on the audio thread";
        ASSERT_FALSE(transition.active()) << "the change never ended";

        // The steps, each at the end of the block in which it became due.
        const std::uint64_t filled = firstBlockEndFrom(blockEnds, static_cast<std::uint64_t>(change.newFill));
        const std::uint64_t probed = firstBlockEndFrom(blockEnds, filled + probeLength);
        const std::uint64_t drained =
            firstBlockEndFrom(blockEnds, probed + static_cast<std::uint64_t>(change.newLatency));
        const std::uint64_t faded = firstBlockEndFrom(blockEnds, drained + fadeLength);

        // Both probe the same stretch; the new engine takes the old one's dynamics once, after the probe.
        EXPECT_EQ(oldEngine->probeStartedAt, std::vector<std::uint64_t>{filled});
        EXPECT_EQ(newEngine->probeStartedAt, std::vector<std::uint64_t>{filled});
        ASSERT_EQ(newEngine->carriedFrom.size(), 1u);
        EXPECT_EQ(newEngine->carriedFrom[0], oldEngine.get());
        EXPECT_EQ(newEngine->carriedAt, probed);
        EXPECT_TRUE(oldEngine->carriedFrom.empty());

        // The old engine ran on the same input as the new one, until the fade ended, and not after it.
        EXPECT_EQ(oldEngine->processed, faded);
        EXPECT_EQ(newEngine->processed, total);
        ASSERT_LE(oldEngine->inputSums.size(), newEngine->inputSums.size());
        for (std::size_t call = 0; call < oldEngine->inputSums.size(); ++call)
            ASSERT_EQ(oldEngine->inputSums[call], newEngine->inputSums[call]) << "call " << call;
        EXPECT_EQ(previous.use_count(), 1) << "the change still holds the old engine";

        // The old engine's meters until the fade begins.
        for (std::size_t n = 0; n < blockEnds.size(); ++n)
            EXPECT_EQ(oldMetersReturned[n], blockEnds[n] <= drained) << "block ending at " << blockEnds[n];

        // Old alone until drained, then the cross-fade: linear when both have one latency, equal power otherwise.
        const bool equalPower = change.oldLatency != change.newLatency;
        const auto expected = [&](std::uint64_t n, float oldValue, float newValue) {
            if (n < drained)
                return static_cast<double>(oldValue);
            const double x = std::min(1.0, static_cast<double>(n - drained) / fadeLength);
            const double halfPi = std::acos(0.0);
            const double newGain = equalPower ? std::sin(x * halfPi) : x;
            const double oldGain = equalPower ? std::cos(x * halfPi) : 1.0 - x;
            return newValue * newGain + oldValue * oldGain;
        };
        std::vector<std::size_t> outputs = {0};
        for (std::size_t b = 0; b < slots; ++b)
            outputs.push_back(1 + b);
        for (const std::size_t output : outputs)
        {
            const bool isBand = output > 0;
            const std::size_t slot = output - 1;
            for (std::uint64_t n = 0; n < total; ++n)
            {
                const float got = heard[output][n];
                if (isBand && !wanted[slot])
                {
                    ASSERT_EQ(got, -7.0f) << "band slot " << slot << " not wanted but written at " << n;
                    continue;
                }
                const float oldValue = isBand ? bandOutput(oldLevel, slot) : mainOutput(oldLevel, 0);
                const float newValue = isBand ? bandOutput(newLevel, slot) : mainOutput(newLevel, 0);
                ASSERT_NEAR(got, expected(n, oldValue, newValue), 2e-6 * newValue)
                    << (isBand ? "band slot " : "main channel ") << (isBand ? slot : 0) << " at sample " << n
                    << " (drained at " << drained << ")";
            }
        }
    }
}

// The product's engine writes nothing to the outputs of a band it has disabled, and the host's band outputs reach
// the transition zeroed. A band the old engine lacks is silence until the fade brings the new engine's in, however
// many changes ran through the transition before (their old engines' band outputs leave no trace), and a band the
// new engine lacks fades out to silence.
TEST(EngineTransition, ABandAnEngineDoesNotWriteIsSilenceOnItsSide)
{
    constexpr std::size_t bands = 3;
    constexpr std::uint32_t block = 128;
    constexpr std::int32_t latency = 200;
    struct BandChange
    {
        const char* name;
        std::vector<bool> oldBands;
        std::vector<bool> newBands;
    };
    // Run one after another through one transition, each from the engine the previous one brought in.
    const BandChange changes[] = {
        {"every band kept", {true, true, true}, {true, true, true}},
        {"the middle band disabled", {true, true, true}, {true, false, true}},
        {"the middle band enabled again", {true, false, true}, {true, true, true}},
        {"the first band swapped for the last", {true, true, true}, {false, true, true}},
        {"the first band back, the last gone", {false, true, true}, {true, true, false}},
    };
    EngineTransition transition(bands);
    for (std::size_t n = 0; n < std::size(changes); ++n)
    {
        const auto& change = changes[n];
        SCOPED_TRACE(change.name);
        const float oldLevel = 1.0f + static_cast<float>(n);
        const float newLevel = oldLevel + 1.0f;
        auto oldEngine = std::make_shared<LevelEngine>(bands, oldLevel, latency, latency);
        auto newEngine = std::make_shared<LevelEngine>(bands, newLevel, latency, latency);
        oldEngine->bandEnabled = change.oldBands;
        newEngine->bandEnabled = change.newBands;
        const auto previous = install(oldEngine);
        transition.begin(previous, *install(newEngine));
        ASSERT_TRUE(transition.active());

        std::vector<std::vector<float>> heard(2 * bands);
        std::vector<std::uint64_t> blockEnds;
        std::vector<float> left(block), right(block);
        std::vector<std::vector<float>> bandBuffers(2 * bands, std::vector<float>(block));
        for (int extraBlocks = 2; extraBlocks > 0 && blockEnds.size() < 1000;)
        {
            left.assign(block, 0.25f);
            right.assign(block, -0.5f);
            float* io[2] = {left.data(), right.data()};
            std::vector<float*> bandOutputs;
            for (auto& buffer : bandBuffers)
            {
                buffer.assign(block, 0.0f);
                bandOutputs.push_back(buffer.data());
            }
            transition.process(*newEngine, Dynamic{}, io, bandOutputs.data(), block);
            blockEnds.push_back(blockEnds.empty() ? block : blockEnds.back() + block);
            for (std::size_t slot = 0; slot < 2 * bands; ++slot)
                heard[slot].insert(heard[slot].end(), bandBuffers[slot].begin(), bandBuffers[slot].end());
            if (!transition.active())
                --extraBlocks;
        }
        ASSERT_FALSE(transition.active()) << "the change never ended";

        const std::uint64_t filled = firstBlockEndFrom(blockEnds, latency);
        const std::uint64_t probed = firstBlockEndFrom(blockEnds, filled + probeLength);
        const std::uint64_t drained = firstBlockEndFrom(blockEnds, probed + latency);
        for (std::size_t slot = 0; slot < 2 * bands; ++slot)
        {
            const float oldValue = change.oldBands[slot / 2] ? bandOutput(oldLevel, slot) : 0.0f;
            const float newValue = change.newBands[slot / 2] ? bandOutput(newLevel, slot) : 0.0f;
            for (std::uint64_t k = 0; k < heard[slot].size(); ++k)
            {
                // One latency: a linear fade.
                const double x = k < drained ? 0.0 : std::min(1.0, static_cast<double>(k - drained) / fadeLength);
                ASSERT_NEAR(heard[slot][k], newValue * x + oldValue * (1.0 - x), 1e-5)
                    << "band slot " << slot << " at sample " << k << " (drained at " << drained << ")";
            }
        }
    }
}

// A change between engines of different host rates or channel counts shares nothing: the new engine is heard at
// once and the old one is not run again.
TEST(EngineTransition, AnotherRateOrChannelCountIsHeardAtOnce)
{
    for (const bool otherRate : {true, false})
    {
        SCOPED_TRACE(otherRate ? "another rate" : "another channel count");
        EngineTransition transition(2);
        auto oldEngine = std::make_shared<LevelEngine>(2, 1.0f, 100, 100);
        auto newEngine = std::make_shared<LevelEngine>(2, 3.0f, 100, 100);
        if (otherRate)
            newEngine->record.sampleRate = 2 * rate;
        else
            newEngine->record.channels = 1;
        transition.begin(install(oldEngine), *install(newEngine));
        EXPECT_FALSE(transition.active());
        std::vector<float> left(64, 0.0f), right(64, 0.0f);
        float* io[2] = {left.data(), right.data()};
        float* bands[4] = {};
        transition.process(*newEngine, Dynamic{}, io, bands, 64);
        EXPECT_EQ(oldEngine->processed, 0u);
        EXPECT_EQ(left[0], mainOutput(3.0f, 0));
    }
}

// The meters shown while a change runs are the old engine's until the fade starts: a meter reset then must put
// those at rest too, not only the new engine's (which the caller resets itself); without a change there is no
// old engine to reset.
TEST(EngineTransition, AMeterResetDuringAChangeReachesTheOldEngineWhoseMetersAreShown)
{
    EngineTransition transition(2);
    auto oldEngine = std::make_shared<LevelEngine>(2, 1.0f, 100, 100);
    auto newEngine = std::make_shared<LevelEngine>(2, 3.0f, 100, 1000);
    transition.resetMeters();
    EXPECT_EQ(oldEngine->meterResets, 0);

    transition.begin(install(oldEngine), *install(newEngine));
    ASSERT_TRUE(transition.active());
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    float* io[2] = {left.data(), right.data()};
    float* bands[4] = {};
    const Meters* shown = &transition.process(*newEngine, Dynamic{}, io, bands, 64);
    ASSERT_EQ(shown, &oldEngine->meters()) << "the old engine is heard while the new one fills";
    ASSERT_EQ(shown->loudness[0].peak, 1.0f);

    transition.resetMeters();
    EXPECT_EQ(oldEngine->meterResets, 1);
    EXPECT_EQ(newEngine->meterResets, 0) << "the new engine is its caller's to reset";
    shown = &transition.process(*newEngine, Dynamic{}, io, bands, 64);
    EXPECT_EQ(shown->loudness[0].peak, -std::numeric_limits<float>::infinity()) << "the meters shown are at rest";
}

} // namespace
