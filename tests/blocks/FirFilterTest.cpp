/*
 * Tests FirFilter for float and double. Filtering a stream in random blocks must match a direct
 * convolution of the whole stream. The decimated call must give exactly the full-rate outputs at
 * every factor-th block index. Grouped and one-at-a-time outputs must agree bit for bit, as must
 * the baseline and AVX kernels. A refused setup must leave the previous filter working, reset must
 * clear the history, and filtering must not allocate.
 */
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Convolution.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/FirFilter.h"
#include "vq/orvane/OversamplingFilters.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::orvane::FirFilter;
using vq::test::allNear;

// Mirrors the first half onto the second. For length 5, taps 4 and 3 copy taps 0 and 1, and tap 2,
// the middle of an odd length, keeps its random value.
template <typename T>
std::vector<T> symmetricTaps(std::size_t length, std::uint32_t seed)
{
    std::vector<T> taps = vq::test::whiteNoise<T>(length, seed, 0.3);
    for (std::size_t i = 0; i < length / 2; ++i)
        taps[length - 1 - i] = taps[i];
    return taps;
}

// A named tap set, so a failing check can be traced to its taps through SCOPED_TRACE.
template <typename T>
struct TapSet
{
    const char* name;
    std::vector<T> taps;
};

// The sets cover two taps, the table oversampling_filter returns for 4, symmetric taps of even and
// odd length, and asymmetric noise. Together they exercise filter lengths below and above the
// block sizes used.
template <typename T>
std::vector<TapSet<T>> tapSets()
{
    const auto table = vq::orvane::oversampling_filter(4);
    return {
        {"two taps", {T(0.75), T(-0.5)}},
        {"oversampling low-pass", std::vector<T>(table.taps, table.taps + table.length)},
        {"symmetric, even length", symmetricTaps<T>(16, 21)},
        {"symmetric, odd length", symmetricTaps<T>(31, 22)},
        {"asymmetric", vq::test::whiteNoise<T>(37, 23, 0.3)},
    };
}

// Rounding of the filter's sums: about the sample type's epsilon times the sum
// of |taps|·|x|, which stays below 10 for these taps and unit noise.
template <typename T>
constexpr double absoluteTolerance()
{
    // The bounds follow from the estimate above: about 10 times each type's epsilon, with some
    // margin.
    return std::is_same_v<T, float> ? 2e-6 : 1e-14;
}

template <typename T>
class FirFilterTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FirFilterTest, SampleTypes);

TYPED_TEST(FirFilterTest, RandomBlocksEqualWholeStreamConvolution)
{
    using T = TypeParam;
    constexpr std::size_t length = 6000;
    constexpr std::uint32_t channels = 2;
    // Each set gets a fresh two-channel filter. The channels are fed alternately block by block,
    // so a history shared between channels would spoil both convolutions.
    for (const auto& set : tapSets<T>())
    {
        SCOPED_TRACE(set.name);
        FirFilter<T> fir;
        ASSERT_TRUE(fir.setup(set.taps.data(), static_cast<std::uint32_t>(set.taps.size()), channels));
        std::vector<std::vector<T>> input, output;
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            input.push_back(vq::test::whiteNoise<T>(length, 40 + c));
            output.emplace_back(length, T(0));
        }
        // Blocks shorter and longer than the filter, and empty ones.
        std::size_t start = 0;
        for (const std::size_t n : vq::test::randomSplits(length, 6, 0, 700))
        {
            // The same n and start are used on every channel, keeping their streams aligned.
            for (std::uint32_t c = 0; c < channels; ++c)
                ASSERT_TRUE(fir.process(c, input[c].data() + start, output[c].data() + start, n));
            start += n;
        }
        // The reference convolves the whole input at once, so any error in how history crosses
        // block edges shows up here.
        for (std::uint32_t c = 0; c < channels; ++c)
            EXPECT_TRUE(
                allNear(output[c], vq::test::directConvolution(set.taps, input[c]), absoluteTolerance<T>(), 1e-6))
                << "channel " << c;
    }
}

// The decimating call keeps the full history, so its samples are those of the
// full-rate filter at block indices 0, m, 2m … — to the bit, since both use
// the same sums.
TYPED_TEST(FirFilterTest, DecimatedEqualsFullRateThenDecimated)
{
    using T = TypeParam;
    constexpr std::size_t length = 5000;
    for (const auto& set : tapSets<T>())
    {
        for (const std::uint32_t factor : {2u, 3u, 4u})
        {
            SCOPED_TRACE(::testing::Message() << set.name << ", factor " << factor);
            const auto taps = static_cast<std::uint32_t>(set.taps.size());
            FirFilter<T> full, decimating;
            ASSERT_TRUE(full.setup(set.taps.data(), taps, 1));
            ASSERT_TRUE(decimating.setup(set.taps.data(), taps, 1));
            const std::vector<T> input = vq::test::whiteNoise<T>(length, 50 + factor);
            std::vector<T> expected, actual;
            std::size_t start = 0;
            // Each block picks its kept samples from its own index 0, so the decimation phase
            // restarts with every block, not every stream sample.
            for (const std::size_t n : vq::test::randomSplits(length, factor, 1, 600))
            {
                std::vector<T> fullBlock(n);
                ASSERT_TRUE(full.process(0, input.data() + start, fullBlock.data(), n));
                // For example, n = 5 and factor = 2 keep indices 0, 2 and 4.
                for (std::size_t k = 0; k < n; k += factor)
                    expected.push_back(fullBlock[k]);
                // ceil(n / factor) outputs; for n = 5 and factor 2 that is 3. The -7 fill exposes
                // any slot left unwritten.
                std::vector<T> kept((n + factor - 1) / factor, T(-7));
                ASSERT_TRUE(decimating.process_decimated(0, input.data() + start, n, factor, kept.data()));
                actual.insert(actual.end(), kept.begin(), kept.end());
                start += n;
            }
            // Zero tolerance, since both paths form the same sums.
            EXPECT_TRUE(allNear(actual, expected, 0, 0));
        }
    }
}

// Long blocks compute their outputs several windows at a time; one-sample blocks compute each
// alone. Every output has the same bits either way, for every tap set, with and without
// decimation, in both kernel forms.
TYPED_TEST(FirFilterTest, GroupedOutputsEqualSingleOnesBitForBit)
{
    using T = TypeParam;
    constexpr std::size_t length = 2000;
    const std::vector<T> input = vq::test::whiteNoise<T>(length, 70);
    // The grouped filter takes all 2000 samples in one call. The single filter takes one sample
    // per call and skips the samples that decimation drops, so both keep the same history.
    for (const bool avx : {false, true})
        for (const auto& set : tapSets<T>())
            for (const std::uint32_t factor : {1u, 4u})
            {
                SCOPED_TRACE(::testing::Message() << set.name << ", factor " << factor << (avx ? ", AVX" : ""));
                vq::simd::enable_avx_kernels(avx);
                const auto taps = static_cast<std::uint32_t>(set.taps.size());
                FirFilter<T> grouped, single;
                ASSERT_TRUE(grouped.setup(set.taps.data(), taps, 1));
                ASSERT_TRUE(single.setup(set.taps.data(), taps, 1));
                std::vector<T> expected, actual((length + factor - 1) / factor);
                ASSERT_TRUE(grouped.process_decimated(0, input.data(), length, factor, actual.data()));
                for (std::size_t k = 0; k < length; ++k)
                {
                    T out = T(-7);
                    // The grouped call starts at stream index 0, so its kept outputs are exactly
                    // the indices that are multiples of factor.
                    if (k % factor == 0)
                    {
                        ASSERT_TRUE(single.process(0, input.data() + k, &out, 1));
                        expected.push_back(out);
                    }
                    else
                        ASSERT_TRUE(single.skip(0, input.data() + k, 1));
                }
                EXPECT_TRUE(allNear(actual, expected, 0, 0));
            }
    // AVX is enabled again so that later tests do not inherit the baseline setting.
    vq::simd::enable_avx_kernels(true);
}

// The dot products are a kernel with a baseline and an AVX form (vq/simd/Dispatch.h): both give
// the same bits, for every tap set, with and without decimation, over random block splits.
TYPED_TEST(FirFilterTest, BothKernelFormsAgreeBitForBit)
{
    using T = TypeParam;
    // Without AVX both runs would use the baseline form, so the comparison would prove nothing.
    if (!vq::simd::avx_supported())
        GTEST_SKIP() << "no AVX here: the kernels have only their baseline form";
    constexpr std::size_t length = 3000;
    const std::vector<T> input = vq::test::whiteNoise<T>(length, 60);
    for (const auto& set : tapSets<T>())
        for (const std::uint32_t factor : {1u, 2u, 4u})
        {
            SCOPED_TRACE(::testing::Message() << set.name << ", factor " << factor);
            // Indexed by the avx flag: 0 is baseline and 1 is AVX.
            std::vector<T> outputs[2];
            for (const bool avx : {false, true})
            {
                // The kernel form is switched before the filter is built and run, so the whole run
                // uses one form.
                vq::simd::enable_avx_kernels(avx);
                FirFilter<T> filter;
                ASSERT_TRUE(filter.setup(set.taps.data(), static_cast<std::uint32_t>(set.taps.size()), 1));
                std::size_t start = 0;
                for (const std::size_t n : vq::test::randomSplits(length, 61, 1, 700))
                {
                    std::vector<T> kept((n + factor - 1) / factor);
                    ASSERT_TRUE(filter.process_decimated(0, input.data() + start, n, factor, kept.data()));
                    outputs[avx].insert(outputs[avx].end(), kept.begin(), kept.end());
                    start += n;
                }
            }
            vq::simd::enable_avx_kernels(true);
            EXPECT_TRUE(allNear(outputs[1], outputs[0], 0, 0));
        }
}

TYPED_TEST(FirFilterTest, RefusedSetupKeepsTheFilter)
{
    using T = TypeParam;
    const std::vector<T> taps{T(0.5), T(0.25), T(0.25)};
    FirFilter<T> fir;
    ASSERT_TRUE(fir.setup(taps.data(), 3, 1));
    const T single = T(1);
    // One tap and a null tap pointer are both refused; the three-tap filter from the first setup
    // must survive both.
    EXPECT_FALSE(fir.setup(&single, 1, 1));
    EXPECT_FALSE(fir.setup(nullptr, 8, 1));

    std::vector<T> impulse{1, 0, 0, 0}, output(4);
    ASSERT_TRUE(fir.process(0, impulse.data(), output.data(), 4));
    // The impulse response equals the taps, so the original taps are still in force.
    EXPECT_TRUE(allNear(output, std::vector<T>{T(0.5), T(0.25), T(0.25), 0}, 0, 0));
    // Channel 1 is refused because the filter was set up with one channel, and a decimation factor
    // of zero is refused as well.
    EXPECT_FALSE(fir.process(1, impulse.data(), output.data(), 4));
    EXPECT_FALSE(fir.process_decimated(0, impulse.data(), 4, 0, output.data()));
}

TYPED_TEST(FirFilterTest, ResetClearsTheHistory)
{
    using T = TypeParam;
    const std::vector<T> taps{T(0.5), T(0.25), T(0.25)};
    FirFilter<T> fir;
    ASSERT_TRUE(fir.setup(taps.data(), 3, 1));
    std::vector<T> ones(4, T(1)), output(4);
    // The ones fill the history. Without a reset, the first impulse output would be 0.5 + 0.25 +
    // 0.25 = 1 instead of 0.5.
    ASSERT_TRUE(fir.process(0, ones.data(), output.data(), 4));
    fir.reset();
    std::vector<T> impulse{1, 0, 0, 0};
    ASSERT_TRUE(fir.process(0, impulse.data(), output.data(), 4));
    EXPECT_TRUE(allNear(output, std::vector<T>{T(0.5), T(0.25), T(0.25), 0}, 0, 0));
}

TYPED_TEST(FirFilterTest, FilteringDoesNotAllocate)
{
    using T = TypeParam;
    const auto table = vq::orvane::oversampling_filter(2);
    const std::vector<T> taps(table.taps, table.taps + table.length);
    FirFilter<T> fir;
    ASSERT_TRUE(fir.setup(taps.data(), table.length, 2));
    const std::vector<T> input = vq::test::whiteNoise<T>(8192, 9);
    std::vector<T> output(8192);
    // Counting starts after setup, so only process, process_decimated and reset are measured.
    const vq::test::AllocationCounter counter;
    // A long block, a short one and an empty one, for plain filtering on channel 1 and decimation
    // by 2 on channel 0.
    for (const std::size_t n : {std::size_t{8192}, std::size_t{5}, std::size_t{0}})
    {
        EXPECT_TRUE(fir.process(1, input.data(), output.data(), n));
        EXPECT_TRUE(fir.process_decimated(0, input.data(), n, 2, output.data()));
    }
    fir.reset();
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
