/*
 * Tests OutputFilter, which can fold a three-channel side-left, side-right and centre layout back
 * to two channels. It then runs the oversampling FIR and keeps one sample in every factor to go
 * from the processing rate down to the host rate. setup fixes the fold, the output channel count,
 * the factor, the taps and the largest block. After that, process and skip are called block by
 * block, and the filter history carries across the calls. References come from wholeStream,
 * computed in double over the whole input at once, so any error at a block boundary shows up as a
 * mismatch.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Convolution.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/AudioRange.h"
#include "vq/orvane/OutputFilter.h"
#include "vq/orvane/OversamplingFilters.h"

namespace {

using vq::make_range;
using vq::orvane::OutputFilter;
using vq::test::allNear;

template <typename T>
constexpr double tolerance()
{
    // Absolute tolerance per sample type, paired with a relative tolerance of 1e-6 at each use.
    return std::is_same_v<T, float> ? 2e-6 : 1e-14;
}

/** The oversampling table of `factor` in T, and a view of it. */
template <typename T>
struct Taps
{
    // Converts the table's taps into T, so the reference and the filter convolve with the same
    // rounded coefficients; for a factor with no table, values stays empty and the view has length
    // 0.
    explicit Taps(std::uint32_t factor)
    {
        const auto table = vq::orvane::oversampling_filter(factor);
        values.assign(table.taps, table.taps + table.length);
        // The view points into values, so it is valid only while this Taps object lives.
        view = {values.data(), table.length, table.delay};
    }
    std::vector<T> values;
    vq::filter::crossover::FilterView<T> view;
};

/** The whole input stream folded in double (centre mode), convolved with the taps and decimated. */
template <typename T>
std::vector<double> wholeStream(const std::vector<std::vector<T>>& input, std::uint32_t channel, bool centre,
                                std::uint32_t factor, const Taps<T>& taps)
{
    // Rounding √½ through float for float samples makes the reference fold with the coefficient as
    // a float holds it, leaving only arithmetic rounding as the difference.
    const double centreGain = std::is_same_v<T, float> ? double(float(std::sqrt(0.5))) : std::sqrt(0.5);
    std::vector<double> folded(input[channel].begin(), input[channel].end());
    if (centre)
        for (std::size_t k = 0; k < folded.size(); ++k)
            folded[k] += centreGain * input[2][k];
    // With factor 1 the folded stream is returned as it stands; no convolution or decimation takes
    // place.
    return factor == 1 ? folded : vq::test::directConvolution(taps.values, folded, factor);
}

template <typename T>
class OutputFilterTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(OutputFilterTest, SampleTypes);

// Against the whole stream folded in double, convolved and decimated, with
// random host-rate block lengths (the processing-rate blocks are m times
// longer), in plain and centre mode, including blocks longer than one fold.
TYPED_TEST(OutputFilterTest, RandomBlocksEqualTheWholeStream)
{
    using T = TypeParam;
    struct Case
    {
        std::uint32_t factor;
        bool centre;
        std::uint32_t channels; // of the input
        std::uint32_t maxInputSamples;
    };
    // maxInputSamples is often below the longest processing-rate block (up to 3000·factor), so
    // process has to handle blocks longer than it was set up for; the factor-1 cases check the
    // fold alone.
    const Case cases[] = {{2, false, 2, 4096}, {4, false, 1, 8192}, {2, true, 3, 16384},
                          {4, true, 3, 8192},  {1, true, 3, 2048},  {1, false, 2, 1024}};
    constexpr std::size_t hostLength = 9000;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << test.factor << (test.centre ? ", centre" : ""));
        // In centre mode the three inputs fold to two outputs; otherwise each input channel maps
        // to one output.
        const std::uint32_t outChannels = test.centre ? 2 : test.channels;
        const std::size_t length = hostLength * test.factor;
        std::vector<std::vector<T>> input;
        for (std::uint32_t c = 0; c < test.channels; ++c)
            input.push_back(vq::test::whiteNoise<T>(length, 60 + c));

        const bool fold = test.centre;
        const Taps<T> taps(test.factor);
        OutputFilter<T> filter;
        ASSERT_TRUE(filter.setup(fold, outChannels, test.factor, taps.view, test.maxInputSamples));

        std::vector<std::vector<T>> output(outChannels, std::vector<T>(hostLength));
        std::size_t start = 0;
        // Each split n is a host-rate length; its input is the n·factor processing-rate samples
        // starting at start·factor.
        for (const std::size_t n : vq::test::randomSplits(hostLength, 7, 0, 3000))
        {
            vq::AudioRange<T, 16> in, out;
            in.channelCount = test.channels;
            in.sampleCount = n * test.factor;
            out.channelCount = outChannels;
            out.sampleCount = n;
            for (std::uint32_t c = 0; c < test.channels; ++c)
                in.channel[c] = input[c].data() + start * test.factor;
            for (std::uint32_t c = 0; c < outChannels; ++c)
                out.channel[c] = output[c].data() + start;
            ASSERT_TRUE(filter.process(in, out));
            start += n;
        }

        for (std::uint32_t c = 0; c < outChannels; ++c)
            EXPECT_TRUE(allNear(output[c], wholeStream(input, c, test.centre, test.factor, taps), tolerance<T>(), 1e-6))
                << "channel " << c;
    }
}

// A filter set up for short blocks and fed each block in pieces (whole multiples of the factor, the
// last one shorter) writes the bits of a filter set up for the whole block and fed it at once, in
// plain and centre mode, also when a piece is skipped and computed by the other.
TYPED_TEST(OutputFilterTest, PiecesOfABlockGiveTheBitsOfTheWholeBlock)
{
    using T = TypeParam;
    struct Case
    {
        std::uint32_t factor;
        bool centre;
        std::uint32_t channels; // of the input
    };
    // Cases with factor 1 give no taps, so the pieces must match on decimation and folding alone.
    const Case cases[] = {{4, false, 2}, {2, false, 1}, {4, true, 3}, {2, true, 3}, {1, false, 2}};
    constexpr std::size_t pieceLength = 512;
    // The whole filter's limit fits the longest block, 2048 host samples at factor 4, so it takes
    // every block in one call, while the other filter never sees more than 512 samples.
    constexpr std::size_t blockLength = 2048 * 4;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << test.factor << (test.centre ? ", centre" : ""));
        const std::uint32_t outChannels = test.centre ? 2 : test.channels;
        const Taps<T> taps(test.factor);
        OutputFilter<T> whole, pieces;
        ASSERT_TRUE(whole.setup(test.centre, outChannels, test.factor, taps.view, blockLength));
        ASSERT_TRUE(pieces.setup(test.centre, outChannels, test.factor, taps.view, pieceLength));
        std::uint32_t seed = 80;
        std::size_t blockNumber = 0;
        // Host blocks of several pieces and of less than one, the last piece of each shorter.
        for (const std::size_t hostBlock : {std::size_t{2048}, std::size_t{333}, std::size_t{1100}, std::size_t{64}})
        {
            // For 333 host samples at factor 4 the pieces are 512, 512 and 308 input samples,
            // giving 128, 128 and 77 outputs; every piece is a whole multiple of the factor.
            const std::size_t length = hostBlock * test.factor;
            std::vector<std::vector<T>> input;
            for (std::uint32_t c = 0; c < test.channels; ++c)
                input.push_back(vq::test::whiteNoise<T>(length, seed++));
            std::vector<std::vector<T>> expected(outChannels, std::vector<T>(hostBlock)),
                actual(outChannels, std::vector<T>(hostBlock));
            vq::AudioRange<T, 16> in, out;
            in.channelCount = test.channels;
            out.channelCount = outChannels;
            in.sampleCount = length;
            out.sampleCount = hostBlock;
            for (std::uint32_t c = 0; c < test.channels; ++c)
                in.channel[c] = input[c].data();
            for (std::uint32_t c = 0; c < outChannels; ++c)
                out.channel[c] = expected[c].data();
            // The third host block (1100) is skipped: the whole filter skips it all, the pieced
            // filter skips only its first piece and processes the rest. Those outputs are not
            // compared, but the next block (64) checks that both histories still agree.
            const bool skipped = blockNumber++ == 2; // the whole filter skips this block, the pieces skip one piece
            ASSERT_TRUE(skipped ? whole.skip(in) : whole.process(in, out));
            for (std::size_t offset = 0; offset < length; offset += pieceLength)
            {
                const std::size_t count = std::min(pieceLength, length - offset);
                in.sampleCount = count;
                out.sampleCount = count / test.factor;
                for (std::uint32_t c = 0; c < test.channels; ++c)
                    in.channel[c] = input[c].data() + offset;
                for (std::uint32_t c = 0; c < outChannels; ++c)
                    out.channel[c] = actual[c].data() + offset / test.factor;
                // Each piece writes its outputs at offset / factor, so the pieces fill actual
                // contiguously.
                ASSERT_TRUE(skipped && offset == 0 ? pieces.skip(in) : pieces.process(in, out));
            }
            if (skipped)
                continue;
            for (std::uint32_t c = 0; c < outChannels; ++c)
                ASSERT_EQ(actual[c], expected[c]) << "channel " << c << ", host block " << hostBlock;
        }
    }
}

// Blocks nobody asked for are skipped (taken into the history only): every
// block computed afterwards still equals the whole stream. Short blocks
// (fewer samples than the filter's history) and blocks longer than one fold
// are among them.
TYPED_TEST(OutputFilterTest, SkippedBlocksKeepTheStreamWhole)
{
    using T = TypeParam;
    struct Case
    {
        std::uint32_t factor;
        bool centre;
        std::uint32_t channels; // of the input
        std::uint32_t maxInputSamples;
    };
    // A limit of 2048 with blocks up to 6000 processing samples makes skip cross its own block
    // limit too.
    const Case cases[] = {{2, false, 2, 4096}, {4, false, 1, 8192}, {2, true, 3, 2048}, {4, true, 3, 8192}};
    constexpr std::size_t hostLength = 9000;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << test.factor << (test.centre ? ", centre" : ""));
        const std::uint32_t outChannels = test.centre ? 2 : test.channels;
        std::vector<std::vector<T>> input;
        for (std::uint32_t c = 0; c < test.channels; ++c)
            input.push_back(vq::test::whiteNoise<T>(hostLength * test.factor, 160 + c));

        const bool fold = test.centre;
        const Taps<T> taps(test.factor);
        OutputFilter<T> filter;
        ASSERT_TRUE(filter.setup(fold, outChannels, test.factor, taps.view, test.maxInputSamples));

        std::vector<std::vector<double>> expected;
        for (std::uint32_t c = 0; c < outChannels; ++c)
            expected.push_back(wholeStream(input, c, test.centre, test.factor, taps));
        std::size_t start = 0;
        std::size_t skipped = 0;
        const auto lengths = vq::test::randomSplits(hostLength, 8, 1, 3000);
        for (std::size_t b = 0; b < lengths.size(); ++b)
        {
            const std::size_t n = lengths[b];
            vq::AudioRange<T, 16> in;
            in.channelCount = test.channels;
            in.sampleCount = n * test.factor;
            for (std::uint32_t c = 0; c < test.channels; ++c)
                in.channel[c] = input[c].data() + start * test.factor;
            // Blocks 0 and 1 are skipped, block 2 is processed, and so on; each processed block is
            // compared with the reference at its own host position start.
            if (b % 3 != 2)
            {
                ASSERT_TRUE(filter.skip(in));
                ++skipped;
            }
            else
            {
                // make_range lays the output out channel by channel, n samples apart, which is how
                // the slices below read it.
                std::vector<T> output(outChannels * n);
                ASSERT_TRUE(filter.process(in, make_range(output.data(), outChannels, n)));
                for (std::uint32_t c = 0; c < outChannels; ++c)
                    EXPECT_TRUE(
                        allNear(std::vector<T>(output.begin() + c * n, output.begin() + (c + 1) * n),
                                std::vector<double>(expected[c].begin() + start, expected[c].begin() + start + n),
                                tolerance<T>(), 1e-6))
                        << "channel " << c << ", block " << b << " of " << n;
            }
            start += n;
        }
        // Guards against a split in which skip never runs.
        EXPECT_GT(skipped, 0u);
    }
}

// Side left L − C, side right R − C and centre √2·C, as the centre extraction
// leaves an unprocessed signal, fold back to L and R.
TYPED_TEST(OutputFilterTest, CentreFoldRestoresLeftAndRight)
{
    using T = TypeParam;
    constexpr std::size_t n = 1000;
    const std::vector<T> left = vq::test::whiteNoise<T>(n, 70);
    const std::vector<T> right = vq::test::whiteNoise<T>(n, 71);
    const std::vector<T> centre = vq::test::whiteNoise<T>(n, 72, 0.5);
    // Channel-major layout: left side, then right side, then centre scaled by √2, so the √½ fold
    // recovers L and R exactly, apart from rounding; for example, (L−C) + √½·√2·C = L.
    std::vector<T> internal(3 * n);
    for (std::size_t k = 0; k < n; ++k)
    {
        internal[k] = left[k] - centre[k];
        internal[n + k] = right[k] - centre[k];
        internal[2 * n + k] = static_cast<T>(std::sqrt(2.0) * centre[k]);
    }
    OutputFilter<T> filter;
    // Factor 1 with an empty view means no FIR, so only the fold is under test.
    ASSERT_TRUE(filter.setup(true, 2, 1, {}, n));
    std::vector<T> output(2 * n);
    ASSERT_TRUE(filter.process(make_range(internal.data(), 3, n), make_range(output.data(), 2, n)));
    // Three roundings of values up to 2.5 in T.
    const double abs = std::is_same_v<T, float> ? 1e-6 : 2e-15;
    EXPECT_TRUE(allNear(std::vector<T>(output.begin(), output.begin() + n), left, abs, 1e-6));
    EXPECT_TRUE(allNear(std::vector<T>(output.begin() + n, output.end()), right, abs, 1e-6));
}

// An impulse at processing-rate index 0 peaks at the centre tap (64 or 128),
// which is host-rate index 32 for both factors.
TYPED_TEST(OutputFilterTest, ImpulsePeaksAtTheFilterDelay)
{
    using T = TypeParam;
    // The 129-tap table has its centre at 64 and the 257-tap table at 128; dividing by the factor
    // puts both at host index 32.
    for (const std::uint32_t factor : {2u, 4u})
    {
        const Taps<T> taps(factor);
        OutputFilter<T> filter;
        ASSERT_TRUE(filter.setup(false, 1, factor, taps.view, 4096));
        constexpr std::size_t n = 100;
        std::vector<T> input(n * factor, T(0)), output(n);
        input[0] = T(1);
        ASSERT_TRUE(filter.process(make_range(input.data(), 1, n * factor), make_range(output.data(), 1, n)));
        const auto peak = std::max_element(output.begin(), output.end()) - output.begin();
        EXPECT_EQ(peak, 32) << "factor " << factor;
        // Only the impulse contributes to output 32, so it equals the centre tap exactly.
        EXPECT_EQ(output[32], taps.values[taps.view.delay]);
    }
}

// With no taps the filter only decimates: output j is input 4j, the first sample of each group of
// four, and the comparison is exact.
TYPED_TEST(OutputFilterTest, WithoutFilterKeepsEveryFactorthSample)
{
    using T = TypeParam;
    constexpr std::size_t n = 50;
    std::vector<T> input(4 * n);
    for (std::size_t k = 0; k < input.size(); ++k)
        input[k] = static_cast<T>(k);
    OutputFilter<T> filter;
    ASSERT_TRUE(filter.setup(false, 1, 4, {}, 1024));
    EXPECT_FALSE(filter.fir_enabled());
    std::vector<T> output(n), expected(n);
    for (std::size_t j = 0; j < n; ++j)
        expected[j] = static_cast<T>(4 * j);
    ASSERT_TRUE(filter.process(make_range(input.data(), 1, 4 * n), make_range(output.data(), 1, n)));
    EXPECT_TRUE(allNear(output, expected, 0, 0));
}

TYPED_TEST(OutputFilterTest, ShapeErrorsLeaveTheOutputAndStateUntouched)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        bool centre;
        std::uint32_t filterChannels;
        std::uint32_t inChannels;
        std::size_t inSamples;
        std::uint32_t outChannels;
        std::size_t outSamples;
    };
    // Input 65 cannot split into pairs at factor 2, and 64 inputs yield 32 outputs, not 33. The
    // centre cases give a fold with too few input channels or too few targets.
    const Case cases[] = {
        {"centre mode with two input channels", true, 2, 2, 64, 2, 32},
        {"centre mode with a one-channel target", true, 1, 3, 64, 1, 32},
        {"one sample too many in the output", false, 2, 2, 64, 2, 33},
        {"input not a whole number of groups", false, 2, 2, 65, 2, 32},
        {"output channel count differs", false, 2, 2, 64, 1, 32},
        {"filter set up for fewer channels", false, 1, 2, 64, 2, 32},
    };
    const Taps<T> taps(2);
    const std::vector<T> input = vq::test::whiteNoise<T>(3 * 65, 80);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const bool fold = test.centre;
        OutputFilter<T> filter;
        ASSERT_TRUE(filter.setup(fold, test.filterChannels, 2, taps.view, 1024));
        // Prefilled with −5 so any write by a rejected call is visible.
        std::vector<T> output(3 * 40, T(-5));
        EXPECT_FALSE(filter.process(make_range(const_cast<T*>(input.data()), test.inChannels, test.inSamples),
                                    make_range(output.data(), test.outChannels, test.outSamples)));
        EXPECT_TRUE(allNear(output, std::vector<T>(output.size(), T(-5)), 0, 0));

        // The FIR state is untouched too: impulses now give the bare taps.
        if (test.centre)
            continue;
        // If the history is still zero, output j at factor 2 sums taps[i]·x[2j−i], and with the
        // impulse at 0 only i = 2j survives, giving taps[2j] for j below 32. The centre cases skip
        // this check.
        std::vector<T> impulses(test.filterChannels * 64, T(0));
        std::vector<T> response(test.filterChannels * 32);
        for (std::uint32_t c = 0; c < test.filterChannels; ++c)
            impulses[c * 64] = T(1);
        ASSERT_TRUE(filter.process(make_range(impulses.data(), test.filterChannels, 64),
                                   make_range(response.data(), test.filterChannels, 32)));
        for (std::uint32_t c = 0; c < test.filterChannels; ++c)
            for (std::size_t j = 0; j < 32; ++j)
                ASSERT_EQ(response[c * 32 + j], taps.values[2 * j]) << "channel " << c << ", sample " << j;
    }
}

TYPED_TEST(OutputFilterTest, ProcessingDoesNotAllocate)
{
    using T = TypeParam;
    const Taps<T> taps(4);
    OutputFilter<T> filter;
    ASSERT_TRUE(filter.setup(true, 2, 4, taps.view, 4096));
    // Processes and skips 16384 input samples per channel, four times the setup limit, and then
    // lengths 1 and 0.
    constexpr std::size_t n = 4096; // four times the processing-rate block it was set up for
    const std::vector<T> input = vq::test::whiteNoise<T>(3 * 4 * n, 90);
    std::vector<T> output(2 * n);
    // The counter starts after setup and the buffers are built, so only process, skip and reset
    // are counted.
    const vq::test::AllocationCounter counter;
    for (const std::size_t length : {n, std::size_t{1}, std::size_t{0}})
    {
        EXPECT_TRUE(filter.process(make_range(const_cast<T*>(input.data()), 3, 4 * length),
                                   make_range(output.data(), 2, length)));
        EXPECT_TRUE(filter.skip(make_range(const_cast<T*>(input.data()), 3, 4 * length)));
    }
    filter.reset();
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
