#include "ShellDouble.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <vector>

namespace {

template <typename T>
class BlockEntryTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BlockEntryTest, SampleTypes);

// Block callback double: records chunk lengths, main := 0.5 × main, band k channel c := main + k + 10c.
template <typename T>
struct HalvingCallback
{
    std::vector<std::uint32_t>* lengths;

    bool operator()(const vq::AudioRange<T>& main, const std::vector<vq::AudioRange<T>>& bands) const
    {
        lengths->push_back(static_cast<std::uint32_t>(main.sampleCount));
        for (std::size_t k = 0; k < bands.size(); ++k)
            for (std::uint32_t c = 0; c < bands[k].channelCount; ++c)
                for (std::size_t i = 0; i < main.sampleCount; ++i)
                    bands[k].channel[c][i] = main.channel[c][i] + T(k) + T(10 * c);
        for (std::uint32_t c = 0; c < main.channelCount; ++c)
            for (std::size_t i = 0; i < main.sampleCount; ++i)
                main.channel[c][i] *= T(0.5);
        return true;
    }
};

struct HostBuffers
{
    std::vector<std::vector<float>> main;
    std::vector<std::vector<float>> bands;
    float* io[2] = {};
    float* bandOutputs[10] = {};

    HostBuffers(std::uint32_t samples, std::uint32_t seed)
        : main{vq::test::whiteNoise<float>(samples, seed), vq::test::whiteNoise<float>(samples, seed + 1)},
          bands(10, std::vector<float>(samples, 99.0f))
    {
        io[0] = main[0].data();
        io[1] = main[1].data();
        for (int i = 0; i < 10; ++i)
            bandOutputs[i] = bands[i].data();
    }
};

TYPED_TEST(BlockEntryTest, CutsHostBlocksIntoChunksOfAtMost2048)
{
    using T = TypeParam;
    // LF, MF and HF enabled: engine bands 0, 1, 2 land in the pairs 0, 2 and 4.
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0, 0b10101), 3);
    ASSERT_NE(shell, nullptr);
    std::vector<std::uint32_t> lengths;
    lengths.reserve(16);
    shell->blockCallback = HalvingCallback<T>{&lengths};

    const std::uint32_t n = 5000;
    HostBuffers host(n, 7);
    const auto input = host.main;
    {
        const vq::test::AllocationCounter counter;
        ASSERT_TRUE(shell->process(host.io, host.bandOutputs, n));
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{2048, 2048, 904}));

    const int pairOfBand[3] = {0, 2, 4};
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(host.main[c][i], static_cast<float>(T(input[c][i]) * T(0.5)));
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(host.bands[2 * pairOfBand[k] + c][i], static_cast<float>(T(input[c][i]) + T(k) + T(10 * c)));
        }
    for (int disabledPair : {1, 3})
        for (std::uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(host.bands[2 * disabledPair + c], std::vector<float>(n, 99.0f));
}

TYPED_TEST(BlockEntryTest, MonoWritesOnlyTheFirstPointerOfEachPairAndSkipsNulls)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(1, 0), 5);
    ASSERT_NE(shell, nullptr);
    std::vector<std::uint32_t> lengths;
    shell->blockCallback = HalvingCallback<T>{&lengths};

    const std::uint32_t n = 300;
    HostBuffers host(n, 9);
    host.io[1] = nullptr;
    host.bandOutputs[4] = nullptr;
    const auto input = host.main;
    ASSERT_TRUE(shell->process(host.io, host.bandOutputs, n));
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_EQ(host.bands[2 * b + 1], std::vector<float>(n, 99.0f)) << "second pointer of pair " << b;
        if (b == 2)
            continue;
        EXPECT_EQ(host.bands[2 * b][7], static_cast<float>(T(input[0][7]) + T(b)));
    }
    EXPECT_EQ(host.bands[4], std::vector<float>(n, 99.0f));

    // Without any band pointers the main output is the same.
    HostBuffers bare(n, 9);
    ASSERT_TRUE(shell->process(bare.io, nullptr, n));
    EXPECT_EQ(bare.main[0], host.main[0]);
}

TYPED_TEST(BlockEntryTest, RefusesWrongShapesWithoutTouchingTheAudio)
{
    using T = TypeParam;
    std::vector<std::uint32_t> lengths;

    auto stereo = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0), 5);
    ASSERT_NE(stereo, nullptr);
    stereo->blockCallback = HalvingCallback<T>{&lengths};
    HostBuffers host(64, 3);
    const auto input = host.main;
    const auto bandsBefore = host.bands;

    float* missingRight[2] = {host.io[0], nullptr};
    EXPECT_FALSE(stereo->process(missingRight, host.bandOutputs, 64));
    EXPECT_FALSE(stereo->process(nullptr, host.bandOutputs, 64));

    // An engine without enabled bands still has one engine band: the band pointers never fit.
    auto noBand = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0, 0), 1);
    ASSERT_NE(noBand, nullptr);
    noBand->blockCallback = HalvingCallback<T>{&lengths};
    EXPECT_FALSE(noBand->process(host.io, host.bandOutputs, 64));

    // A core whose channel count differs from the chunk geometry.
    stereo->parameters.channels = 1;
    EXPECT_FALSE(stereo->process(host.io, host.bandOutputs, 64));
    stereo->parameters.channels = 2;

    EXPECT_TRUE(lengths.empty());
    EXPECT_EQ(host.main, input);
    EXPECT_EQ(host.bands, bandsBefore);

    EXPECT_TRUE(stereo->process(host.io, host.bandOutputs, 0));
    EXPECT_TRUE(lengths.empty());
    EXPECT_EQ(host.main, input);
}

TYPED_TEST(BlockEntryTest, AFailingChunkEndsTheCallAndKeepsItsInput)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(1, 0), 5);
    ASSERT_NE(shell, nullptr);
    int calls = 0;
    shell->blockCallback = [&calls](const vq::AudioRange<T>& main, const std::vector<vq::AudioRange<T>>&) {
        if (++calls == 2)
            return false;
        for (std::size_t i = 0; i < main.sampleCount; ++i)
            main.channel[0][i] = T(0);
        return true;
    };
    HostBuffers host(5000, 4);
    const auto input = host.main;
    EXPECT_FALSE(shell->process(host.io, nullptr, 5000));
    EXPECT_EQ(calls, 2);
    for (std::uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(host.main[0][i], i < 2048 ? 0.0f : input[0][i]) << i;
}

// What a host sample enters the engine as: non-finite samples become 0, finite ones beyond the
// engine's input limit (2^20) become that limit with their sign, everything else passes unchanged.
TYPED_TEST(BlockEntryTest, NonFiniteHostSamplesEnterAsZeroAndHugeOnesBounded)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(1, 0, 0b1), 1);
    ASSERT_NE(shell, nullptr);
    std::vector<T> seen;
    shell->blockCallback = [&seen](const vq::AudioRange<T>& main, const std::vector<vq::AudioRange<T>>&) {
        seen.assign(main.channel[0], main.channel[0] + main.sampleCount);
        return true;
    };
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
    ASSERT_TRUE(shell->process(io, nullptr, static_cast<std::uint32_t>(samples.size())));
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], T(cases[i].enters)) << "host sample " << cases[i].host;
}

} // namespace
