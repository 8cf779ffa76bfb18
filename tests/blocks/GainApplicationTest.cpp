/*
 * Tests apply_gain, which clamps each gain between a floor and a ceiling, writes band sample times
 * clamped gain times make-up back into the gain array, and widens a caller-held GainExtremes with
 * the clamped gains. Every test runs for float and double. The first two tests switch the AVX
 * kernels with enable_avx_kernels, which is state shared by later tests, so each switches them
 * back on before returning.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "vq/orvane/GainApplication.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::orvane::apply_gain;
using vq::orvane::GainExtremes;

template <typename T>
class GainApplicationTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GainApplicationTest, SampleTypes);

// Against a scalar loop over the samples with std::min and std::max: clamped gains (some below
// the floor, some above the ceiling, some infinite), the extremes carried in from earlier blocks
// (inside and outside this block's range), lengths around the lanes, both instruction-set forms.
// Samples and extremes are the same bits.
TYPED_TEST(GainApplicationTest, MatchesAScalarLoop)
{
    using T = TypeParam;
    struct Case
    {
        T floor, ceiling, makeup, smallest, largest;
    };
    const T infinity = std::numeric_limits<T>::infinity();
    // The second case starts its extremes outside anything a block yields above the floor, the
    // fourth starts them inside a narrow range, so clamped values at 0.5 or 0.75 must replace
    // them.
    const Case cases[] = {{T(0), infinity, T(1), T(1), T(1)},
                          {T(0), infinity, T(1.7), T(0.001), T(9)},
                          {T(0.25), T(2), T(1.3), T(1), T(1)},
                          {T(0.5), T(0.75), T(1), T(0.6), T(0.7)}};
    // Lengths straddle multiples of 4 and 8 so both a full-width body and a leftover tail run;
    // length 0 checks that the extremes come back exactly as passed in.
    const std::size_t lengths[] = {0, 1, 3, 4, 7, 8, 9, 64, 255};
    for (const bool avx : {true, false})
        for (const Case& c : cases)
            for (const std::size_t n : lengths)
            {
                SCOPED_TRACE("floor " + std::to_string(c.floor) + ", ceiling " + std::to_string(c.ceiling) +
                             ", make-up " + std::to_string(c.makeup) + ", " + std::to_string(n) + " samples" +
                             (avx ? "" : ", baseline kernels"));
                vq::simd::enable_avx_kernels(avx);
                // Seeding from n makes the data for a given length identical across both kernel
                // forms and every case.
                std::mt19937 generator(static_cast<std::uint32_t>(n + 1));
                std::uniform_real_distribution<double> spread(-0.5, 3.0);
                std::vector<T> band(n), gain(n);
                for (std::size_t k = 0; k < n; ++k)
                {
                    // Band samples lie in −1.5 to 2.0, gains in −0.5 to 3.0, so negative gains
                    // exercise the floor.
                    band[k] = T(spread(generator) - 1.0);
                    // Indices 3, 32, 61, … get an infinite gain; lengths up to 3 contain none, and
                    // with an infinite ceiling the infinity passes through to largest.
                    gain[k] = k % 29 == 3 ? infinity : T(spread(generator));
                }
                std::vector<T> expected(n);
                T smallest = c.smallest, largest = c.largest;
                for (std::size_t k = 0; k < n; ++k)
                {
                    // The ceiling is tested first: gain 3 with ceiling 2 gives 2, gain −0.3 with
                    // floor 0.25 gives 0.25, and an infinite gain under an infinite ceiling falls
                    // to max and stays infinite.
                    const T clamped = gain[k] > c.ceiling ? c.ceiling : std::max(gain[k], c.floor);
                    smallest = std::min(smallest, clamped);
                    largest = std::max(clamped, largest);
                    // Make-up multiplies the clamped gain before the band sample; the vectors are
                    // compared bit for bit, so this grouping must match the kernel's.
                    expected[k] = band[k] * (clamped * c.makeup);
                }
                GainExtremes<T> extremes{c.smallest, c.largest};
                apply_gain(band.data(), c.makeup, c.floor, c.ceiling, n, gain.data(), extremes);
                ASSERT_EQ(gain, expected);
                EXPECT_EQ(extremes.smallest, smallest);
                EXPECT_EQ(extremes.largest, largest);
            }
    // Leaves the AVX kernels on for whatever test runs next.
    vq::simd::enable_avx_kernels(true);
}

// The smallest and the largest gain are found wherever they lie: in any lane, in the last samples
// after the lanes, in both instruction-set forms.
TYPED_TEST(GainApplicationTest, FindsTheExtremesAtEveryPosition)
{
    using T = TypeParam;
    // 37 is a multiple of neither 4 nor 8, so some positions fall in the tail after the last full
    // lane group.
    const std::size_t n = 37;
    const T infinity = std::numeric_limits<T>::infinity();
    for (const bool avx : {true, false})
        for (std::size_t at = 0; at < n; ++at)
        {
            SCOPED_TRACE("extremes at sample " + std::to_string(at) + (avx ? "" : ", baseline kernels"));
            vq::simd::enable_avx_kernels(avx);
            const std::vector<T> band(n, T(1));
            std::vector<T> gain(n, T(0.8));
            gain[at] = T(0.3);
            gain[n - 1 - at] = T(1.5);
            GainExtremes<T> extremes{T(0.9), T(0.9)};
            apply_gain(band.data(), T(1), T(0), infinity, n, gain.data(), extremes);
            // At index 18 both writes hit the same sample and 1.5 overwrites 0.3, so the smallest
            // is the 0.8 of the other samples.
            EXPECT_EQ(extremes.smallest, at == n - 1 - at ? T(0.8) : T(0.3));
            EXPECT_EQ(extremes.largest, T(1.5));
        }
    vq::simd::enable_avx_kernels(true);
}

TYPED_TEST(GainApplicationTest, AllocatesNothing)
{
    using T = TypeParam;
    std::vector<T> band(100, T(0.5)), gain(100, T(0.8));
    GainExtremes<T> extremes;
    const vq::test::AllocationCounter counter;
    apply_gain(band.data(), T(1), T(0), std::numeric_limits<T>::infinity(), band.size(), gain.data(), extremes);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(extremes.smallest, T(0.8));
    // All gains are 0.8, so a largest of 1 means the default-constructed extremes start with
    // largest at 1 and smallest at no less than 0.8.
    EXPECT_EQ(extremes.largest, T(1));
}

} // namespace
