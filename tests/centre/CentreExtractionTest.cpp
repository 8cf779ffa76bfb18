/*
 * Checks CentreExtraction, which turns a stereo block into three channels (side left, side right,
 * centre), each one block late. The helpers build AudioRange views over vectors at a sample offset
 * and feed whole blocks to extractCentre, or to analyse and then synthesise. The tests cover how
 * setup picks the block length from the host rate. They also cover silent, identical, opposite and
 * left-only inputs, and the folding identity side + centre/√2 = input delayed one block. Further
 * tests compare the output with ReferenceExtraction, check reset and the refusal of wrongly shaped
 * ranges without writes, and check that processing allocates nothing. setup must come first: an
 * extraction that was never set up refuses.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "centre/CentreReference.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/AudioRange.h"
#include "vq/orvane/CentreExtraction.h"

namespace {

template <typename T>
using Channels = std::vector<std::vector<T>>;

// The range holds raw pointers into the vectors, so they must outlive it and must not be resized.
// At most 16 channels fit. The offset is applied to every channel, and sampleCount is the length
// for all of them.
template <typename T>
vq::AudioRange<T, 16> rangeOf(Channels<T>& channels, std::size_t offset, std::size_t length)
{
    vq::AudioRange<T, 16> range;
    range.channelCount = static_cast<std::uint32_t>(channels.size());
    range.sampleCount = length;
    for (std::size_t c = 0; c < channels.size(); ++c)
        range.channel[c] = channels[c].data() + offset;
    return range;
}

/** `signal` delayed by `delay` samples, zeros in front, same length. */
template <typename T>
std::vector<double> delayed(const std::vector<T>& signal, std::size_t delay, double gain = 1.0)
{
    // Samples past the end of the signal are dropped, so the length stays the same. For example,
    // {1, 2, 3} with delay 1 and gain 2 becomes {0, 2, 4}.
    std::vector<double> result(signal.size(), 0.0);
    for (std::size_t i = delay; i < signal.size(); ++i)
        result[i] = gain * static_cast<double>(signal[i - delay]);
    return result;
}

constexpr std::uint32_t rate = 48000;
// The block length that setup(48000) gives, according to the table in the setup test.
constexpr std::size_t blockAt48k = 1024;

// Rounding bounds: the measured worst cases times five to twenty. Float works
// in single precision around a double transform (measured up to 2.4e-7 on
// signals of unit level); double stays within 4.4e-16.
template <typename T>
constexpr double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-14;

template <typename T>
class CentreExtractionTest : public ::testing::Test
{
protected:
    /** Runs whole blocks of left and right through `extraction`; returns side left, side right, centre. */
    static Channels<T> run(vq::orvane::CentreExtraction<T>& extraction, const std::vector<T>& left,
                           const std::vector<T>& right)
    {
        const std::size_t blockLength = extraction.block_length();
        Channels<T> input = {left, right};
        Channels<T> output(3, std::vector<T>(left.size()));
        // Only whole blocks are processed. A trailing partial block keeps the zeros the output was
        // built with: 5000 samples at 1024 per block give 4 blocks, and the last 904 samples stay
        // zero.
        for (std::size_t offset = 0; offset + blockLength <= left.size(); offset += blockLength)
            EXPECT_TRUE(
                extraction.extractCentre(rangeOf(input, offset, blockLength), rangeOf(output, offset, blockLength)));
        return output;
    }

    /** The same through a freshly set-up extraction at 48 kHz. */
    static Channels<T> runFresh(const std::vector<T>& left, const std::vector<T>& right)
    {
        vq::orvane::CentreExtraction<T> extraction;
        EXPECT_TRUE(extraction.setup(rate));
        return run(extraction, left, right);
    }

    /** Partly correlated stereo noise: a common part, an own part per side, a sine on the left. */
    static Channels<T> stereoSignal(std::size_t length, std::uint32_t seed)
    {
        // Three independent noise sources from consecutive seeds. The left channel gets the common
        // part, its own part and a 997 Hz sine. The right channel gets 0.7 times the common part
        // minus its own noise, so the channels are partly correlated.
        const auto common = vq::test::whiteNoise<double>(length, seed, 0.5);
        const auto own = vq::test::whiteNoise<double>(length, seed + 1, 0.3);
        const auto other = vq::test::whiteNoise<double>(length, seed + 2, 0.3);
        const auto tone = vq::test::sine<double>(length, 997.0, rate, 0.2);
        Channels<T> signal(2, std::vector<T>(length));
        for (std::size_t i = 0; i < length; ++i)
        {
            signal[0][i] = static_cast<T>(common[i] + own[i] + tone[i]);
            signal[1][i] = static_cast<T>(0.7 * common[i] - other[i]);
        }
        return signal;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CentreExtractionTest, SampleTypes);

TYPED_TEST(CentreExtractionTest, SetupTakesTheBlockLengthFromTheHostRate)
{
    struct Case
    {
        std::uint32_t hostRate;
        std::uint32_t blockLength; // 0: refused
    };
    // Each rate family doubles the block length as the rate doubles, from 1024 at 44.1/48 kHz to
    // 8192 at 352.8/384 kHz. Rates outside those pairs are refused, including 44101, zero, rates
    // below 44100 and 768000.
    const Case cases[] = {{44100, 1024},  {48000, 1024},  {88200, 2048},  {96000, 2048}, {176400, 4096},
                          {192000, 4096}, {352800, 8192}, {384000, 8192}, {0, 0},        {22050, 0},
                          {32000, 0},     {44101, 0},     {768000, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hostRate);
        vq::orvane::CentreExtraction<TypeParam> extraction;
        // Setting up at 96000 first leaves a block length of 2048. A refused setup must keep that
        // length, which is what the 2048 fallback below checks.
        ASSERT_TRUE(extraction.setup(96000));
        EXPECT_EQ(extraction.setup(c.hostRate), c.blockLength != 0);
        EXPECT_EQ(extraction.block_length(), c.blockLength != 0 ? c.blockLength : 2048u);
    }
}

TYPED_TEST(CentreExtractionTest, SilenceInGivesSilenceOut)
{
    using T = TypeParam;
    const std::vector<T> silence(4 * blockAt48k, T(0));
    for (const auto& channel : TestFixture::runFresh(silence, silence))
        EXPECT_TRUE(vq::test::allNear(channel, silence, 0.0, 0.0));
}

TYPED_TEST(CentreExtractionTest, IdenticalChannelsGoToTheCentre)
{
    using T = TypeParam;
    const std::size_t w = blockAt48k;
    const auto signal = vq::test::whiteNoise<T>(5 * w, 21);
    const auto out = TestFixture::runFresh(signal, signal);
    const std::vector<double> zeros(signal.size(), 0.0);
    EXPECT_TRUE(vq::test::allNear(out[0], zeros, tolerance<T>, 0.0));
    EXPECT_TRUE(vq::test::allNear(out[1], zeros, tolerance<T>, 0.0));
    // With L = R = x, both sides are zero and the centre carries √2·x. Folding then gives 0 +
    // √2·x/√2 = x, one block late.
    EXPECT_TRUE(vq::test::allNear(out[2], delayed(signal, w, std::sqrt(2.0)), tolerance<T>, tolerance<T>));
}

TYPED_TEST(CentreExtractionTest, OppositeChannelsStayOnTheSides)
{
    using T = TypeParam;
    const std::size_t w = blockAt48k;
    const auto left = vq::test::whiteNoise<T>(5 * w, 22);
    std::vector<T> right(left.size());
    std::transform(left.begin(), left.end(), right.begin(), [](T x) { return -x; });
    const auto out = TestFixture::runFresh(left, right);
    // Opposite channels share nothing, so each side passes through unchanged, only delayed.
    EXPECT_TRUE(vq::test::allNear(out[0], delayed(left, w), tolerance<T>, tolerance<T>));
    EXPECT_TRUE(vq::test::allNear(out[1], delayed(right, w), tolerance<T>, tolerance<T>));
    EXPECT_TRUE(vq::test::allNear(out[2], std::vector<double>(left.size(), 0.0), tolerance<T>, 0.0));
}

TYPED_TEST(CentreExtractionTest, LeftOnlyGivesAlmostNoCentre)
{
    // Above bin 1 a silent right channel leaves nothing to share; the centre
    // holds only the sine's leakage into bins 0 and 1, which take the mid
    // (measured at most 3.3e-5 for a full-scale 1 kHz sine). The first two
    // blocks, whose frames hold the sine's onset, are left out.
    using T = TypeParam;
    const std::size_t w = blockAt48k;
    const auto left = vq::test::sine<T>(8 * w, 1000.0, rate);
    const std::vector<T> right(left.size(), T(0));
    const auto out = TestFixture::runFresh(left, right);
    const auto settled = [w](const auto& signal) {
        return std::vector<double>(signal.begin() + static_cast<std::ptrdiff_t>(2 * w), signal.end());
    };
    const std::vector<double> silence(6 * w, 0.0);
    // The bound is about three times the measured leakage of 3.3e-5.
    const double leakage = 1e-4;
    EXPECT_TRUE(vq::test::allNear(settled(out[0]), settled(delayed(left, w)), leakage, 0.0));
    EXPECT_TRUE(vq::test::allNear(settled(out[1]), silence, leakage, 0.0));
    EXPECT_TRUE(vq::test::allNear(settled(out[2]), silence, leakage, 0.0));
}

TYPED_TEST(CentreExtractionTest, FoldingReturnsTheInputOneBlockLate)
{
    // side + centre/√2, as the output stage folds the three channels back.
    using T = TypeParam;
    const T inverseSqrt2 = T(0.7071067811865476);
    // These rates give block lengths 1024, 2048, 4096 and 8192, so every size the table accepts is
    // folded.
    for (const std::uint32_t hostRate : {44100u, 96000u, 192000u, 384000u})
    {
        SCOPED_TRACE(hostRate);
        vq::orvane::CentreExtraction<T> extraction;
        ASSERT_TRUE(extraction.setup(hostRate));
        const std::size_t w = extraction.block_length();
        // The host rate doubles as the noise seed, so each rate gets its own signal of four
        // blocks.
        const auto input = TestFixture::stereoSignal(4 * w, hostRate);
        const auto out = TestFixture::run(extraction, input[0], input[1]);
        for (std::size_t c = 0; c < 2; ++c)
        {
            std::vector<T> folded(out[c].size());
            for (std::size_t i = 0; i < folded.size(); ++i)
                folded[i] = out[c][i] + out[2][i] * inverseSqrt2;
            // Folding must give back the input channel delayed by exactly one block length,
            // including a silent first block.
            EXPECT_TRUE(vq::test::allNear(folded, delayed(input[c], w), tolerance<T>, tolerance<T>)) << "channel " << c;
        }
    }
}

TYPED_TEST(CentreExtractionTest, MatchesTheDirectReference)
{
    using T = TypeParam;
    for (const std::uint32_t hostRate : {48000u, 88200u})
    {
        SCOPED_TRACE(hostRate);
        vq::orvane::CentreExtraction<T> extraction;
        ASSERT_TRUE(extraction.setup(hostRate));
        const std::size_t w = extraction.block_length();
        const auto input = TestFixture::stereoSignal(6 * w, 31);
        const auto out = TestFixture::run(extraction, input[0], input[1]);

        // The reference is fed the same blocks in order and keeps its own state across them, so
        // block k of the output is compared with its k-th result.
        vq::test::ReferenceExtraction reference(w);
        for (std::size_t offset = 0; offset < input[0].size(); offset += w)
        {
            // The T samples are widened to double, so the reference starts from the same rounded
            // input.
            const std::vector<double> left(input[0].begin() + offset, input[0].begin() + offset + w);
            const std::vector<double> right(input[1].begin() + offset, input[1].begin() + offset + w);
            const auto expected = reference.process(left, right);
            for (std::size_t c = 0; c < 3; ++c)
            {
                const std::vector<T> actual(out[c].begin() + offset, out[c].begin() + offset + w);
                EXPECT_TRUE(vq::test::allNear(actual, expected[c], tolerance<T>, tolerance<T>))
                    << "channel " << c << ", block at " << offset;
            }
        }
    }
}

// The extraction in two halves, the block's analysis and then its synthesis (the engine runs them in
// different calls), gives the bits of extractCentre; a synthesis without an analysis before it writes
// nothing.
TYPED_TEST(CentreExtractionTest, AnalysisThenSynthesisGiveTheSameBits)
{
    using T = TypeParam;
    vq::orvane::CentreExtraction<T> whole, halves;
    ASSERT_TRUE(whole.setup(rate));
    ASSERT_TRUE(halves.setup(rate));
    const std::size_t w = whole.block_length();
    auto input = TestFixture::stereoSignal(6 * w, 47);
    const auto expected = TestFixture::run(whole, input[0], input[1]);
    // -7 marks samples no call has written.
    Channels<T> output(3, std::vector<T>(6 * w, T(-7)));
    // No analysis has run yet, so synthesise is refused and the -7 at the first sample stays.
    EXPECT_FALSE(halves.synthesise(rangeOf(output, 0, w)));
    EXPECT_EQ(output[0][0], T(-7));
    for (std::size_t offset = 0; offset < 6 * w; offset += w)
    {
        ASSERT_TRUE(halves.analyse(rangeOf(input, offset, w)));
        ASSERT_TRUE(halves.synthesise(rangeOf(output, offset, w)));
        // A second synthesis is refused. It targets the same block, and the exact comparison at
        // the end shows it left no change.
        EXPECT_FALSE(halves.synthesise(rangeOf(output, offset, w))); // one synthesis per analysis
    }
    // Element-by-element equality in T, not within a tolerance: the split and the single call must
    // agree exactly.
    EXPECT_EQ(output, expected);
}

TYPED_TEST(CentreExtractionTest, ResetStartsFromSilence)
{
    using T = TypeParam;
    const std::size_t w = blockAt48k;
    const auto before = TestFixture::stereoSignal(3 * w, 41);
    const auto after = TestFixture::stereoSignal(3 * w, 42);
    vq::orvane::CentreExtraction<T> extraction;
    ASSERT_TRUE(extraction.setup(rate));
    // The extraction now holds signal in its frames. The reset that follows must discard it.
    TestFixture::run(extraction, before[0], before[1]);
    extraction.reset();

    // A silent first block after reset comes out silent although the frames held signal.
    const std::vector<T> silence(w, T(0));
    const auto first = TestFixture::run(extraction, silence, silence);
    for (const auto& channel : first)
        EXPECT_TRUE(vq::test::allNear(channel, silence, 0.0, 0.0));

    // With signal, the output is that of a freshly set-up extraction ...
    extraction.reset();
    const auto resumed = TestFixture::run(extraction, after[0], after[1]);
    // A zero tolerance: after reset the output must be exactly that of a new extraction.
    const auto fresh = TestFixture::runFresh(after[0], after[1]);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_TRUE(vq::test::allNear(resumed[c], fresh[c], 0.0, 0.0)) << "channel " << c;

    // ... whose first block folds back to silence. The three channels of that
    // block are not silent each: the per-bin estimate of a frame spreads over
    // the whole frame, also into its silent first half, and the sides carry
    // the opposite of what the centre carries there.
    const T inverseSqrt2 = T(0.7071067811865476);
    for (std::size_t c = 0; c < 2; ++c)
    {
        std::vector<T> folded(w);
        for (std::size_t i = 0; i < w; ++i)
            folded[i] = resumed[c][i] + resumed[2][i] * inverseSqrt2;
        // The three channels are not each silent here, but the sides and the centre cancel once
        // folded.
        EXPECT_TRUE(vq::test::allNear(folded, silence, tolerance<T>, 0.0)) << "channel " << c;
    }
}

TYPED_TEST(CentreExtractionTest, WrongShapesFailWithNothingWritten)
{
    using T = TypeParam;
    const std::size_t w = blockAt48k;
    struct Shape
    {
        std::uint32_t ioChannels;
        std::size_t ioSamples;
        std::uint32_t upmixChannels;
        std::size_t upmixSamples;
    };
    // Sample counts one short or one long, a mismatch between input and output lengths, channel
    // counts other than 2 in and 3 out, and an empty block.
    const Shape shapes[] = {
        {2, w - 1, 3, w - 1}, {2, w + 1, 3, w + 1}, {2, w, 3, w - 1}, {2, w - 1, 3, w}, {2, w, 3, w + 1},
        {1, w, 3, w},         {3, w, 3, w},         {2, w, 2, w},     {2, w, 4, w},     {2, 0, 3, 0},
    };
    const auto input = TestFixture::stereoSignal(3 * w, 51);
    vq::orvane::CentreExtraction<T> extraction;
    ASSERT_TRUE(extraction.setup(rate));
    Channels<T> firstBlock = {std::vector<T>(input[0].begin(), input[0].begin() + w),
                              std::vector<T>(input[1].begin(), input[1].begin() + w)};
    Channels<T> firstOutput(3, std::vector<T>(w));
    // One accepted block first, so the extraction holds state that the refused calls must not
    // disturb.
    ASSERT_TRUE(extraction.extractCentre(rangeOf(firstBlock, 0, w), rangeOf(firstOutput, 0, w)));

    // Three channels of w + 1 samples, so every shape below points at real memory even where it
    // asks for 3 input channels or w + 1 samples.
    Channels<T> io(3, std::vector<T>(w + 1, T(0.5)));
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(::testing::Message() << shape.ioChannels << "x" << shape.ioSamples << " -> " << shape.upmixChannels
                                          << "x" << shape.upmixSamples);
        // Four channels of w + 1 samples filled with 7. The check covers the fourth channel and
        // sample w as well, so a write past the expected shape would also show.
        Channels<T> upmix(4, std::vector<T>(w + 1, T(7)));
        auto ioRange = rangeOf(io, 0, shape.ioSamples);
        // rangeOf counts the vectors, so the channel count under test is set afterwards.
        ioRange.channelCount = shape.ioChannels;
        auto upmixRange = rangeOf(upmix, 0, shape.upmixSamples);
        upmixRange.channelCount = shape.upmixChannels;
        EXPECT_FALSE(extraction.extractCentre(ioRange, upmixRange));
        for (const auto& channel : upmix)
            EXPECT_TRUE(vq::test::allNear(channel, std::vector<T>(w + 1, T(7)), 0.0, 0.0));
    }

    // The refused blocks left no trace: the rest comes out as from an extraction that never saw them.
    Channels<T> rest = {std::vector<T>(input[0].begin() + w, input[0].end()),
                        std::vector<T>(input[1].begin() + w, input[1].end())};
    // The rest continues after the first block. It must match the fresh run from sample w onwards,
    // exactly.
    const auto continued = TestFixture::run(extraction, rest[0], rest[1]);
    const auto uninterrupted = TestFixture::runFresh(input[0], input[1]);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_TRUE(vq::test::allNear(continued[c],
                                      std::vector<T>(uninterrupted[c].begin() + w, uninterrupted[c].end()), 0.0, 0.0))
            << "channel " << c;

    vq::orvane::CentreExtraction<T> notSetUp;
    Channels<T> emptyIo(2), emptyUpmix(3);
    // Never set up, so even an empty block with 2 input and 3 output channels is refused.
    EXPECT_FALSE(notSetUp.extractCentre(rangeOf(emptyIo, 0, 0), rangeOf(emptyUpmix, 0, 0)));
}

TYPED_TEST(CentreExtractionTest, ProcessingAndResetAllocateNothing)
{
    using T = TypeParam;
    const std::size_t w = blockAt48k;
    vq::orvane::CentreExtraction<T> extraction;
    ASSERT_TRUE(extraction.setup(rate));
    Channels<T> input = TestFixture::stereoSignal(w, 61);
    Channels<T> output(3, std::vector<T>(w));
    const auto inputRange = rangeOf(input, 0, w);
    const auto outputRange = rangeOf(output, 0, w);

    // The ranges and buffers are made before the counter, so only allocations in extractCentre and
    // reset are counted.
    const vq::test::AllocationCounter counter;
    // Three blocks, then a reset and one more block, so the state after reset is covered too.
    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE(extraction.extractCentre(inputRange, outputRange));
    extraction.reset();
    EXPECT_TRUE(extraction.extractCentre(inputRange, outputRange));
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
