#include "EngineHarness.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using vq::test::Dynamic;

template <typename T>
class BlockEntryTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BlockEntryTest, SampleTypes);

constexpr float untouched = 99.0f;

// Host buffers: noise on the main channels, every band-output channel filled with a marker.
struct HostBuffers
{
    std::vector<std::vector<float>> main;
    std::vector<std::vector<float>> bands;
    float* io[2] = {};
    float* bandOutputs[vq::test::bandChannels] = {};

    HostBuffers(std::uint32_t samples, std::uint32_t seed)
        : main{vq::test::whiteNoise<float>(samples, seed, 0.5), vq::test::whiteNoise<float>(samples, seed + 1, 0.5)},
          bands(vq::test::bandChannels, std::vector<float>(samples, untouched))
    {
        io[0] = main[0].data();
        io[1] = main[1].data();
        for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
            bandOutputs[i] = bands[i].data();
    }
};

bool written(const std::vector<float>& channel)
{
    for (float x : channel)
        if (x != untouched)
            return true;
    return false;
}

/** Calls of `length` samples, then the rest of `total`. */
std::vector<std::uint32_t> callsOf(std::uint32_t length, std::uint32_t total)
{
    std::vector<std::uint32_t> calls;
    for (std::uint32_t done = 0; done < total; done += calls.back())
        calls.push_back(std::min(length, total - done));
    return calls;
}

/** What the engine is told of the host's longest block, and the engine blocks that gives. */
struct PromisedBlock
{
    std::uint32_t promised;
    std::uint32_t chunk;
};

// 0 is "not known"; longer promises than 2048 still give engine blocks of 2048.
constexpr PromisedBlock promisedBlocks[] = {{512, 512}, {1000, 1000}, {2048, 2048}, {0, 2048}, {4096, 2048}};

// Engine blocks are the host's calls, a call longer than the longest block the host promised cut into
// chunks of that length (at most 2048). A control changed before a call glides over the first engine
// block only, so the cutting shows in the output: a call of 5000 samples gives, bit for bit, what calls
// of the chunk length give, and not what calls cut elsewhere give (whose first engine block is shorter).
// A call longer than promised allocates nothing.
TYPED_TEST(BlockEntryTest, CutsCallsLongerThanPromisedIntoChunksOfThePromisedLength)
{
    using T = TypeParam;
    const vq::test::Static record = vq::test::engineRecord(48000, 1, 2, 0b10101);
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 3.0f, -30.0f);
    Dynamic louder = settings;
    louder.inputGainDb = 6.0f;
    louder.bands[2].lr.volumeDb = -4.0f;

    const std::uint32_t n = 5000;
    const HostBuffers source(n, 7);
    for (const PromisedBlock block : promisedBlocks)
    {
        SCOPED_TRACE("promised " + std::to_string(block.promised));
        auto runIn = [&](const std::vector<std::uint32_t>& calls, bool countAllocations) {
            auto engine = vq::test::buildTyped<T>(record, block.promised);
            EXPECT_EQ(engine->chunk_length(), block.chunk);
            vq::test::prime(*engine, settings);
            const std::size_t warmUp = 3000;
            const auto noise = vq::test::whiteNoise<float>(warmUp, 3, 0.5);
            vq::test::runEngine(*engine, {noise, noise}, {warmUp}, settings);
            HostBuffers host(n, 7);
            std::uint32_t offset = 0;
            for (std::uint32_t length : calls)
            {
                float* io[2] = {host.io[0] + offset, host.io[1] + offset};
                float* bandOutputs[vq::test::bandChannels];
                for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
                    bandOutputs[i] = host.bandOutputs[i] + offset;
                EXPECT_TRUE(engine->set_dynamic(louder));
                const vq::test::AllocationCounter counter;
                EXPECT_TRUE(engine->process(io, bandOutputs, length));
                if (countAllocations)
                {
                    EXPECT_EQ(counter.allocations(), 0u);
                }
                offset += length;
            }
            return host;
        };
        const HostBuffers whole = runIn({n}, true);
        const HostBuffers chunked = runIn(callsOf(block.chunk, n), false);
        const HostBuffers shorterFirst = runIn({block.chunk / 2, n - block.chunk / 2}, false);

        EXPECT_EQ(whole.main, chunked.main);
        EXPECT_EQ(whole.bands, chunked.bands);
        EXPECT_NE(whole.main, shorterFirst.main);
        EXPECT_NE(whole.main, source.main);
        // LF, MF and HF enabled: their outputs land in the pairs 0, 2 and 4; the others stay untouched.
        for (int pair = 0; pair < 5; ++pair)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(written(whole.bands[2 * pair + c]), pair % 2 == 0) << "pair " << pair << " channel " << c;
    }
}

// The first engine block of a long call is as long as the host's promised longest block (at most
// 2048): an input gain switched off before the call fades the signal out over exactly those samples,
// and a call no longer than promised fades out over all of its samples. The engine at quality 0 with
// one band has no latency and passes its input through (to rounding), so the output shows the fade.
TYPED_TEST(BlockEntryTest, AControlGlidesOverTheCallOrItsFirstChunkOfThePromisedLength)
{
    using T = TypeParam;
    for (const PromisedBlock block : promisedBlocks)
        for (const std::uint32_t n : {5000u, block.chunk, block.chunk - 7})
        {
            SCOPED_TRACE("promised " + std::to_string(block.promised) + ", call of " + std::to_string(n));
            auto engine = vq::test::buildTyped<T>(vq::test::engineRecord(44100, 0, 1, 0b00001), block.promised);
            ASSERT_EQ(engine->latency(), 0);
            Dynamic settings = vq::test::neutralSettings();
            vq::test::prime(*engine, settings);
            settings.inputGainDb = -std::numeric_limits<float>::infinity();
            const auto input = vq::test::whiteNoise<float>(n, 5, 0.5);
            std::vector<float> output = input;
            float* io[2] = {output.data(), nullptr};
            ASSERT_TRUE(engine->set_dynamic(settings));
            ASSERT_TRUE(engine->process(io, nullptr, n));
            const std::uint32_t glide = std::min(n, block.chunk);
            for (std::uint32_t k = 0; k < n; ++k)
            {
                const double gain = k < glide ? 1.0 - double(k) / double(glide) : 0.0;
                ASSERT_NEAR(output[k], gain * input[k], 1e-6) << "sample " << k;
            }
        }
}

// Engine band k's output goes to the pair of the k-th enabled band. With LF, MF and HF enabled at
// crossovers 100 and 5000 Hz, a 50 Hz sine on the left leaves almost all its energy in pair 0 (LF)
// and a 12 kHz sine on the right almost all of it in pair 4 (HF).
TYPED_TEST(BlockEntryTest, BandOutputsGoToThePairsOfTheEnabledBands)
{
    using T = TypeParam;
    auto engine = vq::test::buildTyped<T>(vq::test::engineRecord(48000, 1, 2, 0b10101));
    vq::test::prime(*engine, vq::test::neutralSettings());
    const std::size_t total = 48000;
    const std::vector<std::vector<float>> input = {vq::test::sine<float>(total, 50.0, 48000.0, 0.5),
                                                   vq::test::sine<float>(total, 12000.0, 48000.0, 0.5)};
    const auto run =
        vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 512), vq::test::neutralSettings());
    auto energy = [&](int pair, int channel) {
        double sum = 0.0;
        for (std::size_t k = total / 2; k < total; ++k)
            sum += double(run.bands[2 * pair + channel][k]) * run.bands[2 * pair + channel][k];
        return sum;
    };
    const double left[3] = {energy(0, 0), energy(2, 0), energy(4, 0)};
    const double right[3] = {energy(0, 1), energy(2, 1), energy(4, 1)};
    EXPECT_GT(left[0], 1000.0 * (left[1] + left[2]));
    EXPECT_GT(right[2], 1000.0 * (right[0] + right[1]));
}

// A mono engine writes only the first pointer of each pair, skips null pointers and does not need
// the second main pointer; what it writes is exactly what it writes with every pointer given, and
// the main output does not depend on the band pointers.
TYPED_TEST(BlockEntryTest, MonoWritesOnlyTheFirstPointerOfEachPairAndSkipsNulls)
{
    using T = TypeParam;
    const vq::test::Static record = vq::test::engineRecord(48000, 1, 1);
    const std::uint32_t n = 3000;
    auto run = [&](bool withBands, bool skipMf) {
        auto engine = vq::test::buildTyped<T>(record);
        vq::test::prime(*engine, vq::test::neutralSettings());
        HostBuffers host(n, 9);
        host.io[1] = nullptr;
        if (skipMf)
            host.bandOutputs[4] = nullptr;
        EXPECT_TRUE(engine->set_dynamic(vq::test::neutralSettings()));
        EXPECT_TRUE(engine->process(host.io, withBands ? host.bandOutputs : nullptr, n));
        return host;
    };
    const HostBuffers all = run(true, false);
    const HostBuffers skipped = run(true, true);
    const HostBuffers bare = run(false, false);
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_TRUE(written(all.bands[2 * b])) << "pair " << b;
        EXPECT_EQ(all.bands[2 * b + 1], std::vector<float>(n, untouched)) << "second pointer of pair " << b;
        EXPECT_EQ(skipped.bands[2 * b + 1], std::vector<float>(n, untouched)) << "second pointer of pair " << b;
        if (b != 2)
        {
            EXPECT_EQ(skipped.bands[2 * b], all.bands[2 * b]) << "pair " << b;
        }
    }
    EXPECT_EQ(skipped.bands[4], std::vector<float>(n, untouched));
    EXPECT_EQ(skipped.main[0], all.main[0]);
    EXPECT_EQ(bare.main[0], all.main[0]);
    EXPECT_EQ(all.main[1], bare.main[1]); // the second main channel is not read or written
}

TYPED_TEST(BlockEntryTest, RefusesWrongShapesWithoutTouchingTheAudio)
{
    using T = TypeParam;
    auto stereo = vq::test::buildTyped<T>(vq::test::engineRecord(48000, 1, 2));
    vq::test::prime(*stereo, vq::test::neutralSettings());
    HostBuffers host(64, 3);
    const auto input = host.main;
    const auto bandsBefore = host.bands;

    float* missingRight[2] = {host.io[0], nullptr};
    EXPECT_FALSE(stereo->process(missingRight, host.bandOutputs, 64));
    EXPECT_FALSE(stereo->process(nullptr, host.bandOutputs, 64));

    // An engine without enabled bands still has one engine band: the band pointers never fit.
    auto noBand = vq::test::buildTyped<T>(vq::test::engineRecord(48000, 1, 2, 0));
    EXPECT_FALSE(noBand->process(host.io, host.bandOutputs, 64));
    EXPECT_FALSE(noBand->process(host.io, nullptr, 64));

    EXPECT_EQ(host.main, input);
    EXPECT_EQ(host.bands, bandsBefore);

    EXPECT_TRUE(stereo->process(host.io, host.bandOutputs, 0));
    EXPECT_EQ(host.main, input);
    EXPECT_EQ(host.bands, bandsBefore);
}

// What a host sample enters the engine as: non-finite samples become 0, finite ones beyond the
// engine's input limit (2^20) become that limit with their sign, everything else passes unchanged.
// A bypassed engine without latency (quality 0, one band) puts out exactly what entered.
TYPED_TEST(BlockEntryTest, NonFiniteHostSamplesEnterAsZeroAndHugeOnesBounded)
{
    using T = TypeParam;
    auto engine = vq::test::buildTyped<T>(vq::test::engineRecord(44100, 0, 1, 0b00001));
    ASSERT_EQ(engine->latency(), 0);
    Dynamic bypassed = vq::test::neutralSettings();
    bypassed.bypass = 1;
    vq::test::prime(*engine, bypassed);

    const float limit = 1048576.0f;
    const float largest = std::numeric_limits<float>::max();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float host;
        double enters;
    };
    const Case cases[] = {
        {0.25f, 0.25},
        {std::numeric_limits<float>::quiet_NaN(), 0.0},
        {infinity, 0.0},
        {-infinity, 0.0},
        {largest, limit},
        {-largest, -limit},
        {1e36f, limit},
        {-1e20f, -limit},
        {std::nextafter(limit, infinity), limit},
        {limit, limit},
        {-limit, -limit},
        {std::nextafter(limit, 0.0f), std::nextafter(limit, 0.0f)},
        {-0.5f, -0.5},
    };
    std::vector<float> samples;
    for (const Case& c : cases)
        samples.push_back(c.host);
    float* io[2] = {samples.data(), nullptr};
    ASSERT_TRUE(engine->set_dynamic(bypassed));
    ASSERT_TRUE(engine->process(io, nullptr, static_cast<std::uint32_t>(samples.size())));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(samples[i], static_cast<float>(T(cases[i].enters))) << "host sample " << cases[i].host;
}

} // namespace
