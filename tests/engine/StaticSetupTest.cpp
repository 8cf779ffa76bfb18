/*
 * Checks the v3 static-setup helpers against hand-written tables: rate multiple and centre block
 * per sample rate, oversampling factor per quality and multiple, the crossover list left once
 * disabled bands are merged, and the per-band weight rows built from that list. Each test only
 * compares helper results with expected values and shares no state with the others.
 */
#include "vq/orvane/v3/StaticSetup.h"

#include "support/Tolerance.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Static;

TEST(StaticSetup, RateFamiliesMultiplesAndCentreBlocks)
{
    struct Case
    {
        std::int32_t rate;
        std::uint32_t multiple;
        std::uint32_t centreBlock;
    };
    // Rates in the 44100 and 48000 families give multiples 1, 2, 4 and 8 and a centre block of
    // 1024 times the multiple. Every other listed rate, including zero and negative ones, gives 0
    // for both.
    const Case cases[] = {
        {44100, 1, 1024},  {48000, 1, 1024},  {88200, 2, 2048},  {96000, 2, 2048}, {176400, 4, 4096},
        {192000, 4, 4096}, {352800, 8, 8192}, {384000, 8, 8192}, {0, 0, 0},        {32000, 0, 0},
        {22050, 0, 0},     {705600, 0, 0},    {144000, 0, 0},    {-48000, 0, 0},   {768000, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(vq::orvane::v3::rate_multiple(c.rate), c.multiple) << c.rate;
        EXPECT_EQ(vq::orvane::v3::centre_block_length(c.rate), c.centreBlock) << c.rate;
    }
}

TEST(StaticSetup, OversamplingFactorByQualityAndMultiple)
{
    // Rows are quality 0 to 2 and columns multiples 1, 2, 4 and 8, so quality 2 at multiple 2
    // expects 2.
    const std::uint32_t expected[3][4] = {{1, 1, 1, 1}, {2, 2, 1, 1}, {4, 2, 1, 1}};
    const std::uint32_t multiples[4] = {1, 2, 4, 8};
    for (int quality = 0; quality < 3; ++quality)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(vq::orvane::v3::oversampling_factor(quality, multiples[i]), expected[quality][i]);
    EXPECT_EQ(vq::orvane::v3::oversampling_factor(3, 1), 0u);
    EXPECT_EQ(vq::orvane::v3::oversampling_factor(-1, 1), 0u);
}

TEST(StaticSetup, DisabledBandsJoinTheNextEnabledBandAbove)
{
    struct Case
    {
        std::uint8_t enabled[5];
        std::vector<double> list;
    };
    // Crossover i is dropped when band i is disabled and an enabled band lies above it. Crossovers
    // above the highest enabled band are also dropped, so {0,1,0,1,0} keeps only 1000.
    const Case cases[] = {
        {{1, 1, 1, 1, 1}, {100, 1000, 5000, 10000}},
        {{1, 0, 1, 1, 1}, {100, 5000, 10000}},
        {{0, 1, 1, 1, 1}, {1000, 5000, 10000}},
        {{1, 1, 1, 1, 0}, {100, 1000, 5000}},
        {{1, 0, 0, 0, 1}, {100}},
        {{0, 1, 0, 1, 0}, {1000}},
        {{0, 0, 1, 0, 0}, {}},
        {{0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases)
    {
        Static record;
        const float crossovers[4] = {100, 1000, 5000, 10000};
        for (int i = 0; i < 4; ++i)
            record.crossovers[i] = crossovers[i];
        for (int b = 0; b < 5; ++b)
            record.bandEnabled[b] = c.enabled[b];
        EXPECT_EQ(vq::orvane::v3::merged_crossovers<double>(record), c.list);
        // The float expectation is converted from the double list, so both instantiations must
        // agree on which crossovers survive.
        const std::vector<float> asFloat(c.list.begin(), c.list.end());
        EXPECT_EQ(vq::orvane::v3::merged_crossovers<float>(record), asFloat);
    }
}

template <typename T>
class BandWeightsTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BandWeightsTest, SampleTypes);

TYPED_TEST(BandWeightsTest, ScalesSpacedEvenlyAndDistancesByBandGap)
{
    using T = TypeParam;
    const double tolerance = std::is_same<T, float>::value ? 1e-6 : 1e-15;
    // Indexed by the row gap |k - j|, so every row has 0 on its own band.
    const double gapDistance[5] = {0, 0.5263157894736843, 1.0, 1.4925373134328357, 2.0};

    const std::vector<std::vector<T>> lists = {
        {}, {T(1000)}, {T(100), T(5000), T(10000)}, {T(100), T(1000), T(5000), T(10000)}};
    for (const auto& crossovers : lists)
    {
        const auto rows = vq::orvane::v3::band_weights<T>(crossovers);
        const std::size_t n = crossovers.size() + 1;
        ASSERT_EQ(rows.size(), n);
        // Scales rise linearly from low to high across the rows. With four crossovers, low =
        // 100/160 × 0.12 = 0.075, high ≈ 0.4909, and row 2 ≈ 0.2830. A single band expects scale
        // 0.
        const double low = n > 1 ? double(crossovers.front()) / 160.0 * 0.12 : 0.0;
        const double high = n > 1 ? double(crossovers.back()) / 11000.0 * 0.54 : 0.0;
        for (std::size_t k = 0; k < n; ++k)
        {
            const double scale = n > 1 ? low + (high - low) * double(k) / double(n - 1) : 0.0;
            EXPECT_TRUE(vq::test::isNear(rows[k].scale, scale, tolerance, tolerance)) << n << " bands, row " << k;
            ASSERT_EQ(rows[k].distances.size(), n);
            for (std::size_t j = 0; j < n; ++j)
                EXPECT_EQ(rows[k].distances[j], T(gapDistance[k > j ? k - j : j - k]));
        }
    }
    // Two bands at 1000 Hz: 0.75 and 1000/11000 × 0.54.
    const auto two = vq::orvane::v3::band_weights<T>({T(1000)});
    EXPECT_TRUE(vq::test::isNear(two[0].scale, 0.75, 0.0, tolerance));
    EXPECT_TRUE(vq::test::isNear(two[1].scale, 1000.0 / 11000.0 * 0.54, 0.0, tolerance));
}

} // namespace
