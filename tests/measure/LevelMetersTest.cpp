/*
 * Checks the RMS and Peak meters and the one-pass level sums in float and double: small signals
 * with exact dB readings, noise against long-double references, bit equality between the AVX and
 * baseline kernel forms, sums over pieces, and the handling of empty blocks and reset. Block
 * converts test channels to T and owns them behind an AudioRange view, while the reference
 * functions recompute levels in long double from the same samples. Tests that switch kernel forms
 * turn the AVX kernels back on before they finish, so the tests after them run with AVX enabled.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/audio/measure/LevelSums.h"
#include "vq/audio/measure/Peak.h"
#include "vq/audio/measure/RMS.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::test::isNear;

// Expected reading for silence: the reference functions return this instead of taking log10 of
// zero.
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Per-type tolerances: absDb is an absolute bound in dB and rel a relative one. Both are wider for
// float because its samples and sums carry single-precision rounding.
template <typename T>
struct Tolerance;
template <>
struct Tolerance<float>
{
    static constexpr double absDb = 2e-5;
    static constexpr double rel = 1e-6;
};
template <>
struct Tolerance<double>
{
    static constexpr double absDb = 1e-12;
    static constexpr double rel = 1e-13;
};

::testing::AssertionResult readsDb(double actual, double expected, double absTolerance, double relTolerance)
{
    // Infinite readings must match exactly, so silence that should read minus infinity passes only
    // on that exact value. Finite pairs go to isNear.
    if (std::isinf(expected) || std::isinf(actual))
    {
        if (actual == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "actual " << actual << " vs expected " << expected;
    }
    return isNear(actual, expected, absTolerance, relTolerance);
}

/** Channels of a block, each a list of samples. */
using Channels = std::vector<std::vector<double>>;

// Copies each channel into storage of T and points the view at that storage, so the view is valid
// only while this Block lives. Every channel is taken to have the first channel's length.
template <typename T>
class Block
{
public:
    explicit Block(const Channels& channels)
    {
        for (const auto& samples : channels)
            storage.emplace_back(samples.begin(), samples.end());
        range.channelCount = static_cast<std::uint32_t>(storage.size());
        // An empty channel list gives zero channels and zero samples, which is the noChannels case
        // below.
        range.sampleCount = storage.empty() ? 0 : storage.front().size();
        for (std::size_t c = 0; c < storage.size(); ++c)
            range.channel[c] = storage[c].data();
    }

    const vq::AudioRange<const T>& view() const { return range; }

private:
    std::vector<std::vector<T>> storage;
    vq::AudioRange<const T> range;
};

/** Long-double reference levels of a block. */
double referenceRmsDb(const Channels& channels)
{
    // Pools all samples of all channels into one mean square. A silent second channel therefore
    // halves the mean and lowers the reading by 10·log10(2), about 3.01 dB.
    long double sum = 0;
    std::size_t count = 0;
    for (const auto& samples : channels)
        for (double x : samples)
        {
            sum += static_cast<long double>(x) * x;
            ++count;
        }
    const long double rms = std::sqrt(sum / count);
    return rms > 0 ? static_cast<double>(20.0L * std::log10(rms)) : minusInfinity;
}

// Takes the largest absolute value over every channel, so a negative sample can set the peak.
double referencePeakDb(const Channels& channels)
{
    long double peak = 0;
    for (const auto& samples : channels)
        for (double x : samples)
            peak = std::max(peak, std::fabs(static_cast<long double>(x)));
    return peak > 0 ? static_cast<double>(20.0L * std::log10(peak)) : minusInfinity;
}

// For example, {1.0, -1.0} repeated 32 times gives 64 alternating samples.
std::vector<double> repeated(std::vector<double> pattern, std::size_t times)
{
    std::vector<double> samples;
    for (std::size_t i = 0; i < times; ++i)
        samples.insert(samples.end(), pattern.begin(), pattern.end());
    return samples;
}

struct LevelCase
{
    const char* name;
    Channels channels;
    double rmsDb;  ///< analytic value
    double peakDb; ///< analytic value
};

std::vector<LevelCase> levelCases()
{
    // The pattern {0, 1, 0, -1} has mean square 2/4 = 0.5, so its RMS is 1/√2, about -3.01 dB.
    // With a silent second channel the sum stays 32 but over 128 samples, giving 0.25 and -6.02
    // dB. For the negative-peak case the squares sum to 0.328125, its mean is 0.109375, and the
    // peak of 0.5 reads about -6.02 dB.
    const double quarterRateSineRms = 20.0 * std::log10(1.0 / std::sqrt(2.0));
    return {
        {"silence", {std::vector<double>(64, 0.0)}, minusInfinity, minusInfinity},
        {"full-scale square", {repeated({1.0, -1.0}, 32)}, 0.0, 0.0},
        {"quarter-rate sine", {repeated({0.0, 1.0, 0.0, -1.0}, 16)}, quarterRateSineRms, 0.0},
        {"quarter-rate sine, silent second channel",
         {repeated({0.0, 1.0, 0.0, -1.0}, 16), std::vector<double>(64, 0.0)},
         quarterRateSineRms - 10.0 * std::log10(2.0),
         0.0},
        {"negative peak",
         {{0.25, -0.5, 0.125}},
         20.0 * std::log10(std::sqrt((0.0625 + 0.25 + 0.015625) / 3.0)),
         20.0 * std::log10(0.5)},
    };
}

template <typename T>
class LevelMeters : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LevelMeters, SampleTypes);

TYPED_TEST(LevelMeters, ReadAnalyticLevelsOfSmallSignals)
{
    using T = TypeParam;
    for (const auto& testCase : levelCases())
    {
        SCOPED_TRACE(testCase.name);
        // Fresh meters per case, so no reading carries over between cases.
        const Block<T> block(testCase.channels);
        vq::audio::measure::RMS<T> rms;
        vq::audio::measure::Peak<T> peak;
        ASSERT_TRUE(rms.process(block.view()));
        ASSERT_TRUE(peak.process(block.view()));
        EXPECT_TRUE(readsDb(rms.value(), testCase.rmsDb, Tolerance<T>::absDb, Tolerance<T>::rel));
        EXPECT_TRUE(readsDb(peak.value(), testCase.peakDb, Tolerance<T>::absDb, Tolerance<T>::rel));
    }
}

TYPED_TEST(LevelMeters, AgreeWithLongDoubleReferenceOnNoise)
{
    using T = TypeParam;
    // Different seeds and amplitudes, so the two channels differ in both level and content.
    const auto left = vq::test::whiteNoise<double>(4096, 11, 0.8);
    const auto right = vq::test::whiteNoise<double>(4096, 12, 0.3);
    const Channels channels{{left.begin(), left.end()}, {right.begin(), right.end()}};
    // Rounding the noise to T is part of the input, so the reference uses the rounded samples.
    Channels rounded = channels;
    for (auto& samples : rounded)
        for (auto& x : samples)
            x = static_cast<T>(x);

    // Built from the unrounded channels: Block's own conversion to T produces exactly the rounded
    // samples.
    const Block<T> block(channels);
    vq::audio::measure::RMS<T> rms;
    vq::audio::measure::Peak<T> peak;
    ASSERT_TRUE(rms.process(block.view()));
    ASSERT_TRUE(peak.process(block.view()));
    // Float sums 8192 squares in single precision: its error grows with the count.
    const double absDb = std::is_same_v<T, float> ? 1e-4 : Tolerance<T>::absDb;
    EXPECT_TRUE(isNear(rms.value(), referenceRmsDb(rounded), absDb, Tolerance<T>::rel));
    EXPECT_TRUE(isNear(peak.value(), referencePeakDb(rounded), Tolerance<T>::absDb, Tolerance<T>::rel));
}

// The meters run several samples per instruction in the AVX form and in the baseline form; both
// read alike to the bit and agree with the long-double reference, for lengths that leave samples
// after the last whole vector (the loudest sample among them).
TYPED_TEST(LevelMeters, BothKernelFormsReadTheSame)
{
    using T = TypeParam;
    // Both lengths are odd, so neither fills a whole number of vectors of any even width.
    for (const std::size_t length : {std::size_t{3}, std::size_t{4093}})
    {
        const auto left = vq::test::whiteNoise<double>(length, 13, 0.8);
        auto right = vq::test::whiteNoise<double>(length, 14, 0.9);
        // Puts the loudest sample, a negative one, at the very end, in the tail after the last
        // whole vector. The peak is right only if that tail is folded in.
        right.back() = -0.95;
        const Block<T> block(Channels{left, right});
        Channels rounded{left, right};
        for (auto& samples : rounded)
            for (auto& x : samples)
                x = static_cast<T>(x);
        // Indexed [kernel form][meter]: the bool avx selects row 0 or 1, column 0 holds RMS and
        // column 1 Peak.
        double readings[2][2] = {};
        for (const bool avx : {false, true})
        {
            vq::simd::enable_avx_kernels(avx);
            vq::audio::measure::RMS<T> rms;
            vq::audio::measure::Peak<T> peak;
            ASSERT_TRUE(rms.process(block.view()));
            ASSERT_TRUE(peak.process(block.view()));
            readings[avx][0] = rms.value();
            readings[avx][1] = peak.value();
        }
        vq::simd::enable_avx_kernels(true);
        EXPECT_EQ(readings[0][0], readings[1][0]) << length << " samples";
        EXPECT_EQ(readings[0][1], readings[1][1]) << length << " samples";
        const double absDb = std::is_same_v<T, float> ? 1e-4 : Tolerance<T>::absDb;
        // Only the AVX row is checked against the reference; the row equalities above carry the
        // check over to the baseline form.
        EXPECT_TRUE(isNear(readings[1][0], referenceRmsDb(rounded), absDb, Tolerance<T>::rel)) << length;
        EXPECT_TRUE(isNear(readings[1][1], referencePeakDb(rounded), Tolerance<T>::absDb, Tolerance<T>::rel)) << length;
    }
}

// The one-pass sums of the level sets give the bits of the single sums, which hold against a
// naive long-double reference, for lengths around the lanes and in both kernel forms.
TYPED_TEST(LevelMeters, OnePassSumsEqualTheSingleOnes)
{
    using T = TypeParam;
    // Generated directly in T, so the sums and the long-double reference see the same samples
    // without a further rounding step.
    const std::vector<T> noise = vq::test::whiteNoise<T>(300, 17, 0.8);
    for (const bool avx : {false, true})
    {
        // The AVX pass is skipped on processors without AVX, and the baseline form is still
        // tested.
        if (avx && !vq::simd::avx_supported())
            continue;
        vq::simd::enable_avx_kernels(avx);
        // Zero checks that empty input yields zero for both sums. The other lengths sit just
        // around multiples of 4, 8 and 16, to exercise whole vectors and tails.
        for (const std::size_t length : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 100, 257, 300})
        {
            SCOPED_TRACE(::testing::Message() << "length " << length << (avx ? ", AVX" : ""));
            const vq::audio::measure::LevelSums<T> sums = vq::audio::measure::level_sums(noise.data(), length);
            EXPECT_EQ(sums.largest, vq::audio::measure::largest_magnitude(noise.data(), length));
            EXPECT_EQ(sums.sumOfSquares, vq::audio::measure::sum_of_squares(noise.data(), length));
            long double largest = 0, sum = 0;
            for (std::size_t k = 0; k < length; ++k)
            {
                largest = std::max(largest, std::fabs(static_cast<long double>(noise[k])));
                sum += static_cast<long double>(noise[k]) * noise[k];
            }
            // Taking absolute values and a maximum involves no rounding, so the largest magnitude
            // must equal the long-double one exactly. The sum of squares only has to come close.
            EXPECT_EQ(static_cast<long double>(sums.largest), largest);
            EXPECT_TRUE(isNear(sums.sumOfSquares, static_cast<double>(sum), 0, Tolerance<T>::rel * 10));
        }
    }
    vq::simd::enable_avx_kernels(true);
}

// A block that arrives in pieces (each but the last a whole number of lanes) sums to the bits of
// the whole block, in both kernel forms, the last piece with or without samples after its last
// whole vector; the lanes start again for the next block.
TYPED_TEST(LevelMeters, SumsOverPiecesEqualTheWholeBlocks)
{
    using T = TypeParam;
    constexpr std::size_t lanes = vq::audio::measure::LevelLanes<T>::count;
    const std::vector<T> noise = vq::test::whiteNoise<T>(1300, 19, 0.8);
    struct Case
    {
        // Each piece but the last counts whole lanes. For example {4, 4, lanes} feeds 4·lanes,
        // 4·lanes, then a last piece of lanes samples, 9·lanes in total.
        std::vector<std::size_t> pieces; // in lanes, the last one in samples
    };
    // The cases cover an empty first piece ({0, 5}), an empty last piece ({1, 0}), and a last
    // piece of one sample.
    const Case cases[] = {{{0, 5}}, {{1, 0}}, {{1, 3}}, {{4, 4, lanes}}, {{64, 64, 13}}, {{2, 30, 1, 77}}};
    for (const bool avx : {false, true})
    {
        if (avx && !vq::simd::avx_supported())
            continue;
        vq::simd::enable_avx_kernels(avx);
        // Reused by every case without reinitialising, so each case passes only if level_sums_last
        // leaves the carried lanes ready for a new block.
        vq::audio::measure::LevelLanes<T> carried;
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(::testing::Message() << "case " << i << (avx ? ", AVX" : ""));
            const std::vector<std::size_t>& pieces = cases[i].pieces;
            std::size_t length = 0;
            for (std::size_t j = 0; j + 1 < pieces.size(); ++j)
            {
                // The offset into noise advances by the same count just fed, so together the
                // pieces cover noise from its start.
                vq::audio::measure::level_sums_piece(noise.data() + length, pieces[j] * lanes, carried);
                length += pieces[j] * lanes;
            }
            const vq::audio::measure::LevelSums<T> sums =
                vq::audio::measure::level_sums_last(noise.data() + length, pieces.back(), carried);
            length += pieces.back();
            // The same samples in one call; the piecewise result must match it bit for bit.
            const vq::audio::measure::LevelSums<T> whole = vq::audio::measure::level_sums(noise.data(), length);
            EXPECT_EQ(sums.largest, whole.largest);
            EXPECT_EQ(sums.sumOfSquares, whole.sumOfSquares);
            long double sum = 0;
            for (std::size_t k = 0; k < length; ++k)
                sum += static_cast<long double>(noise[k]) * noise[k];
            EXPECT_TRUE(isNear(sums.sumOfSquares, static_cast<double>(sum), 0, Tolerance<T>::rel * 10));
        }
    }
    vq::simd::enable_avx_kernels(true);
}

TYPED_TEST(LevelMeters, SilentSecondChannelLowersRmsByThreeDecibelsButNotPeak)
{
    using T = TypeParam;
    const auto noise = vq::test::whiteNoise<double>(2048, 5, 0.7);
    const Block<T> mono(Channels{noise});
    const Block<T> stereo(Channels{noise, std::vector<double>(noise.size(), 0.0)});

    // The same two meters read both blocks, so these checks also rely on each process call
    // replacing the previous reading.
    vq::audio::measure::RMS<T> rms;
    vq::audio::measure::Peak<T> peak;
    ASSERT_TRUE(rms.process(mono.view()));
    ASSERT_TRUE(peak.process(mono.view()));
    const double monoRms = rms.value();
    const double monoPeak = peak.value();
    ASSERT_TRUE(rms.process(stereo.view()));
    ASSERT_TRUE(peak.process(stereo.view()));

    // Duplicating the samples with a silent channel halves the mean square, so RMS drops by about
    // 3.01 dB while the largest magnitude stays the same.
    EXPECT_TRUE(isNear(monoRms - rms.value(), 10.0 * std::log10(2.0), 1e-5, 1e-6));
    EXPECT_EQ(peak.value(), monoPeak);
}

TYPED_TEST(LevelMeters, EmptyBlocksKeepTheReadingAndOnlyTheLastBlockCounts)
{
    using T = TypeParam;
    // Both meters are driven only through the Interface<T> base, so the checks below apply to RMS
    // and Peak alike.
    std::vector<std::unique_ptr<vq::audio::measure::Interface<T>>> meters;
    meters.push_back(std::make_unique<vq::audio::measure::RMS<T>>());
    meters.push_back(std::make_unique<vq::audio::measure::Peak<T>>());

    const Block<T> loud(Channels{repeated({1.0, -1.0}, 8)});
    const Block<T> quiet(Channels{repeated({0.25, -0.25}, 8)});
    const Block<T> noChannels(Channels{});
    const Block<T> noSamples(Channels{std::vector<double>{}});

    for (auto& meter : meters)
    {
        EXPECT_TRUE(meter->prepare(48000, 2));
        EXPECT_EQ(meter->min_value(), -std::numeric_limits<T>::infinity());
        // Before any block the reading is 0 as constructed, not min_value.
        EXPECT_EQ(meter->value(), T(0)); // as constructed

        // Blocks with no channels or no samples are accepted and leave the reading as it was.
        EXPECT_TRUE(meter->process(noChannels.view()));
        EXPECT_TRUE(meter->process(noSamples.view()));
        EXPECT_EQ(meter->value(), T(0));

        ASSERT_TRUE(meter->process(loud.view()));
        ASSERT_TRUE(meter->process(quiet.view()));
        // Only the quiet block counts. A ±0.25 square wave has both RMS and peak 0.25, which is
        // 20·log10(0.25), about -12.04 dB, for either meter.
        EXPECT_TRUE(isNear(meter->value(), 20.0 * std::log10(0.25), 1e-6, 1e-7));
        EXPECT_TRUE(meter->process(noSamples.view()));
        EXPECT_TRUE(isNear(meter->value(), 20.0 * std::log10(0.25), 1e-6, 1e-7));

        // reset returns the reading to its constructed value, 0.
        meter->reset();
        EXPECT_EQ(meter->value(), T(0));
    }
}

} // namespace
