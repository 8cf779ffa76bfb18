#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/AutoControl.h"
#include "vq/orvane/CrestTracker.h"

namespace {

using vq::orvane::CrestTracker;
using vq::test::allNear;

/**
 * Crest factor of the window of `length` samples that ends at x[k] (zeros
 * before the stream starts), summed afresh in long double.
 */
template <typename T>
double bruteForceCrest(const std::vector<T>& x, std::size_t k, std::size_t length)
{
    long double peak = 0, sum = 0;
    for (std::size_t j = k + 1 > length ? k + 1 - length : 0; j <= k; ++j)
    {
        const long double a = std::fabs(static_cast<long double>(x[j]));
        peak = std::max(peak, a);
        sum += a * a;
    }
    const double rms = std::sqrt(static_cast<double>(sum / length));
    return static_cast<double>(peak) / std::max(rms, static_cast<double>(std::numeric_limits<T>::epsilon()));
}

/**
 * Noise, then a steadily falling ramp (the queue of maxima fills to the
 * window length), a run of equal values, silence, sparse impulses and noise
 * again.
 */
template <typename T>
std::vector<T> testSignal(std::size_t window)
{
    std::vector<T> x = vq::test::whiteNoise<T>(2 * window, 31);
    for (std::size_t k = 0; k < 2 * window; ++k)
        x.push_back(static_cast<T>(0.9 * (1.0 - double(k) / (2 * window))));
    x.insert(x.end(), window + 3, T(0.5));
    x.insert(x.end(), window + 5, T(0));
    for (std::size_t k = 0; k < 2 * window; ++k)
        x.push_back(k % (window / 3 + 1) == 0 ? T(-0.8) : T(0));
    const std::vector<T> tail = vq::test::whiteNoise<T>(window, 32, 0.1);
    x.insert(x.end(), tail.begin(), tail.end());
    return x;
}

// Relative error of the crest factor: the window sum is exact to double
// rounding; the square root and the division run in T.
template <typename T>
constexpr double relativeTolerance()
{
    return std::is_same_v<T, float> ? 1e-6 : 1e-12;
}

/**
 * The window's tails tabulated at every position when a lap completes: the largest |x| and the
 * compensated sum of squares from each position to the lap's end, formed from the end backwards:
 * each stretch of 64 positions summed on its own from its end, the stretches' totals taken in from
 * the lap's end to give the tail at the end of every stretch, and each stretch's tails extended
 * from there. The tracker must give the same bits however it keeps them.
 */
template <typename T>
class TabulatingCrest
{
public:
    explicit TabulatingCrest(std::size_t window)
        : length(window), current(window, T(0)), maxima(window + 1, T(0)), sums(window + 1, 0.0)
    {}

    T analyse(T x)
    {
        const T magnitude = std::abs(x);
        current[position] = magnitude;
        lapMaximum = std::max(lapMaximum, magnitude);
        add(lapSum, lapCorrection, static_cast<double>(magnitude) * magnitude);
        const std::size_t next = position + 1;
        const T peak = std::max(lapMaximum, maxima[next]);
        const double sumOfSquares = (lapSum + sums[next]) + lapCorrection;
        position = next;
        if (next == length)
        {
            // The tail after each stretch, from the stretches' own totals.
            const std::size_t stretches = (length + stretch - 1) / stretch;
            std::vector<T> endMaxima(stretches);
            std::vector<double> endSums(stretches), endCorrections(stretches);
            T maximum = T(0);
            double sum = 0.0, correction = 0.0;
            for (std::size_t m = stretches; m-- > 0;)
            {
                endMaxima[m] = maximum;
                endSums[m] = sum;
                endCorrections[m] = correction;
                T ownMaximum = T(0);
                double ownSum = 0.0, ownCorrection = 0.0;
                for (std::size_t j = std::min((m + 1) * stretch, length); j-- > m * stretch;)
                {
                    ownMaximum = std::max(ownMaximum, current[j]);
                    add(ownSum, ownCorrection, static_cast<double>(current[j]) * current[j]);
                }
                maximum = std::max(maximum, ownMaximum);
                const double total = sum + ownSum;
                const double valuePart = total - sum;
                correction += ((sum - (total - valuePart)) + (ownSum - valuePart)) + ownCorrection;
                sum = total;
            }
            for (std::size_t m = 0; m < stretches; ++m)
            {
                maximum = endMaxima[m];
                sum = endSums[m];
                correction = endCorrections[m];
                for (std::size_t j = std::min((m + 1) * stretch, length); j-- > m * stretch;)
                {
                    maximum = std::max(maximum, current[j]);
                    add(sum, correction, static_cast<double>(current[j]) * current[j]);
                    maxima[j] = maximum;
                    sums[j] = sum + correction;
                }
            }
            position = 0;
            lapMaximum = T(0);
            lapSum = lapCorrection = 0.0;
        }
        const double meanSquare = std::max(sumOfSquares, 0.0) / static_cast<double>(length);
        const T rms = static_cast<T>(std::sqrt(meanSquare));
        return peak / std::max(rms, std::numeric_limits<T>::epsilon());
    }

private:
    static void add(double& sum, double& correction, double value)
    {
        const double total = sum + value;
        const double valuePart = total - sum;
        correction += (sum - (total - valuePart)) + (value - valuePart);
        sum = total;
    }

    static constexpr std::size_t stretch = 64;
    std::size_t length;
    std::size_t position = 0;
    std::vector<T> current;
    std::vector<T> maxima;
    std::vector<double> sums;
    T lapMaximum = T(0);
    double lapSum = 0.0, lapCorrection = 0.0;
};

template <typename T>
class CrestTrackerTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CrestTrackerTest, SampleTypes);

TYPED_TEST(CrestTrackerTest, AnalysisMatchesBruteForceSlidingWindow)
{
    using T = TypeParam;
    for (const std::size_t window : {std::size_t{1}, std::size_t{6}, std::size_t{64}, std::size_t{1000}})
    {
        SCOPED_TRACE(::testing::Message() << "window " << window);
        CrestTracker<T> tracker;
        ASSERT_TRUE(tracker.setLength(window));
        const std::vector<T> x = testSignal<T>(window);
        std::vector<T> actual(x.size());
        std::vector<double> expected(x.size());
        for (std::size_t k = 0; k < x.size(); ++k)
        {
            actual[k] = tracker.analyse(x[k]);
            expected[k] = bruteForceCrest(x, k, window);
        }
        EXPECT_TRUE(allNear(actual, expected, 0.0, relativeTolerance<T>()));
    }
}

// The running sum of squares must not remember loud material: after a long
// loud passage, quiet material 100 dB down still reads its own crest factor.
TYPED_TEST(CrestTrackerTest, QuietAfterLoudStaysExact)
{
    using T = TypeParam;
    constexpr std::size_t window = 8820;
    constexpr std::size_t loud = 20 * window + 4321;
    std::vector<T> x = vq::test::whiteNoise<T>(loud, 33, 1.0);
    const std::vector<T> quiet = vq::test::whiteNoise<T>(3 * window, 34, 1e-5);
    x.insert(x.end(), quiet.begin(), quiet.end());

    CrestTracker<T> tracker;
    ASSERT_TRUE(tracker.setLength(window));
    std::vector<T> actual;
    std::vector<double> expected;
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        const T crest = tracker.analyse(x[k]);
        if (k >= loud + window && k % 101 == 0)
        {
            actual.push_back(crest);
            expected.push_back(bruteForceCrest(x, k, window));
        }
    }
    ASSERT_FALSE(actual.empty());
    EXPECT_TRUE(allNear(actual, expected, 0.0, relativeTolerance<T>()));
}

// process: every d-th sample of the stream is analysed, mapped, placed at
// i·(r/d) of its block, smoothed and clamped — for blocks of any length.
TYPED_TEST(CrestTrackerTest, ProcessMatchesReferenceOverRandomBlocks)
{
    using T = TypeParam;
    constexpr std::size_t window = 300;
    constexpr std::uint64_t decimation = 2, upsampleRatio = 4, spacing = upsampleRatio / decimation;
    const typename CrestTracker<T>::Limits limits{T(1.5), T(6)};
    const auto lowPass = vq::orvane::AutoControl<T>::lowPass(400.0);

    const std::vector<T> x = testSignal<T>(window);
    CrestTracker<T> tracker;
    ASSERT_TRUE(tracker.setLength(window));
    tracker.setLowPass(lowPass);
    std::vector<T> actual(x.size() * spacing, T(0));
    std::size_t start = 0;
    for (const std::size_t n : vq::test::randomSplits(x.size(), 35, 0, 501))
    {
        tracker.process(x.data() + start, n, actual.data() + start * spacing, n * spacing, decimation, upsampleRatio,
                        limits);
        start += n;
    }

    std::vector<T> analysed;
    for (std::size_t i = 0; i < x.size(); i += decimation)
        analysed.push_back(x[i]);
    std::vector<double> expected(actual.size(), 0.0);
    for (std::size_t j = 0; j < analysed.size(); ++j)
    {
        const double crest = std::clamp(bruteForceCrest(analysed, j, window), double(limits.low), double(limits.high));
        expected[j * upsampleRatio] = (crest - limits.low) * upsampleRatio / (limits.high - limits.low);
    }
    double z1 = 0, z2 = 0;
    for (double& value : expected)
    {
        const double y = lowPass.b0 * value + z1;
        z1 = z2 + lowPass.b1 * value - lowPass.a1 * y;
        z2 = lowPass.b2 * value - lowPass.a2 * y;
        value = std::clamp(y, 0.0, 1.0);
    }
    EXPECT_TRUE(allNear(actual, expected, std::is_same_v<T, float> ? 2e-6 : 1e-12, 0.0));
}

// Two trackers analysed together (the attack and release trackers of a channel) give the bits of
// each analysed alone, over blocks of any length and many laps of the window, with and without
// decimation; also when they stand at different positions (then they run one after the other).
TYPED_TEST(CrestTrackerTest, TwoTrackersAnalysedTogetherMatchEachAlone)
{
    using T = TypeParam;
    constexpr std::size_t window = 300;
    const typename CrestTracker<T>::Limits firstLimits{T(5), T(13)}, secondLimits{T(1.5), T(6)};
    const std::vector<T> x = testSignal<T>(window);
    std::vector<T> y = vq::test::whiteNoise<T>(x.size(), 77);
    for (std::size_t k = 0; k < y.size(); ++k)
        y[k] *= (k / 97) % 4 == 0 ? T(1) : T(0.02);
    struct Case
    {
        std::uint64_t decimation, upsampleRatio;
        std::size_t offset; // samples the second tracker analyses alone first
    };
    for (const Case c : {Case{1, 1, 0}, Case{1, 2, 0}, Case{2, 4, 0}, Case{4, 4, 0}, Case{1, 2, 3}, Case{2, 2, 1}})
    {
        SCOPED_TRACE(::testing::Message()
                     << "decimation " << c.decimation << ", ratio " << c.upsampleRatio << ", offset " << c.offset);
        CrestTracker<T> first, second, firstAlone, secondAlone;
        for (CrestTracker<T>* tracker : {&first, &second, &firstAlone, &secondAlone})
            ASSERT_TRUE(tracker->setLength(window));
        const std::size_t spacing = c.upsampleRatio / c.decimation;
        std::vector<T> scratch(c.offset * spacing + 1);
        second.analyse_block(y.data(), c.offset, scratch.data(), c.offset * spacing, c.decimation, c.upsampleRatio,
                             secondLimits);
        secondAlone.analyse_block(y.data(), c.offset, scratch.data(), c.offset * spacing, c.decimation, c.upsampleRatio,
                                  secondLimits);
        const std::size_t total = x.size() - c.offset;
        std::vector<T> firstOut(total * spacing), secondOut(total * spacing);
        std::vector<T> firstExpected(firstOut.size()), secondExpected(secondOut.size());
        std::size_t start = 0;
        const std::vector<std::size_t> splits = vq::test::randomSplits(total, 36, 0, 701);
        const vq::test::AllocationCounter counter;
        for (const std::size_t n : splits)
        {
            const std::size_t at = start * spacing;
            ASSERT_TRUE(CrestTracker<T>::analyse_blocks(first, x.data() + start, firstOut.data() + at, firstLimits,
                                                        second, y.data() + c.offset + start, secondOut.data() + at,
                                                        secondLimits, n, n * spacing, c.decimation, c.upsampleRatio));
            firstAlone.analyse_block(x.data() + start, n, firstExpected.data() + at, n * spacing, c.decimation,
                                     c.upsampleRatio, firstLimits);
            secondAlone.analyse_block(y.data() + c.offset + start, n, secondExpected.data() + at, n * spacing,
                                      c.decimation, c.upsampleRatio, secondLimits);
            start += n;
        }
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(firstOut, firstExpected);
        EXPECT_EQ(secondOut, secondExpected);
        EXPECT_GT(*std::max_element(firstOut.begin(), firstOut.end()), T(0));
        EXPECT_GT(*std::max_element(secondOut.begin(), secondOut.end()), T(0));
    }
}

// A tracker that takes over another's analysis (mid-lap, the previous lap's tables in place) goes on
// exactly as the other does, and both read the sliding window of the whole stream.
// The tails formed from the checkpoints give the bits of tails tabulated at every position, for
// windows shorter than a stretch or a table, of whole stretches and tables, and with a short last
// stretch, alone and in pairs (the attack and release trackers of a channel).
TYPED_TEST(CrestTrackerTest, TailsGiveTheBitsOfEveryPositionTabulated)
{
    using T = TypeParam;
    for (const std::size_t window : {1, 5, 63, 64, 65, 255, 256, 257, 300, 1000})
    {
        SCOPED_TRACE(::testing::Message() << "window " << window);
        const std::vector<T> x = testSignal<T>(std::max<std::size_t>(window, 8));
        std::vector<T> other(x.rbegin(), x.rend());
        TabulatingCrest<T> reference(window), otherReference(window);
        std::vector<T> expected, otherExpected;
        for (std::size_t k = 0; k < x.size(); ++k)
        {
            expected.push_back(reference.analyse(x[k]));
            otherExpected.push_back(otherReference.analyse(other[k]));
        }

        CrestTracker<T> alone;
        ASSERT_TRUE(alone.setLength(window));
        std::vector<T> crests;
        for (const T sample : x)
            crests.push_back(alone.analyse(sample));
        EXPECT_EQ(crests, expected);

        // In pairs, as a channel's two trackers run: the outputs are the mapped crest factors.
        const typename CrestTracker<T>::Limits limits{T(1), T(1000)};
        CrestTracker<T> first, second;
        ASSERT_TRUE(first.setLength(window));
        ASSERT_TRUE(second.setLength(window));
        std::vector<T> firstOut(x.size()), secondOut(x.size());
        for (std::size_t done = 0, n = 1; done < x.size(); done += n, n = n % 97 + 13)
        {
            n = std::min(n, x.size() - done);
            ASSERT_TRUE(CrestTracker<T>::analyse_blocks(first, x.data() + done, firstOut.data() + done, limits, second,
                                                        other.data() + done, secondOut.data() + done, limits, n, n, 1,
                                                        1));
        }
        for (std::size_t k = 0; k < x.size(); ++k)
        {
            const auto mapped = [&](T crest) {
                const T clamped = crest < limits.low ? limits.low : std::min(crest, limits.high);
                return (clamped - limits.low) * (T(1) / (limits.high - limits.low));
            };
            ASSERT_EQ(firstOut[k], mapped(expected[k])) << "sample " << k;
            ASSERT_EQ(secondOut[k], mapped(otherExpected[k])) << "sample " << k;
        }
    }
}

TYPED_TEST(CrestTrackerTest, TakingOverContinuesTheSourceExactly)
{
    using T = TypeParam;
    constexpr std::size_t window = 64;
    const std::vector<T> x = testSignal<T>(window);
    for (const std::size_t takeOverAt : {std::size_t{3 * window + 17}, std::size_t{5 * window}})
    {
        SCOPED_TRACE(::testing::Message() << "taken over after " << takeOverAt);
        CrestTracker<T> source, successor;
        ASSERT_TRUE(source.setLength(window));
        ASSERT_TRUE(successor.setLength(window));
        for (std::size_t k = 0; k < takeOverAt; ++k)
            source.analyse(x[k]);
        ASSERT_TRUE(successor.carry_from(source));
        std::vector<T> fromSource, fromSuccessor;
        std::vector<double> expected;
        for (std::size_t k = takeOverAt; k < x.size(); ++k)
        {
            fromSource.push_back(source.analyse(x[k]));
            fromSuccessor.push_back(successor.analyse(x[k]));
            expected.push_back(bruteForceCrest(x, k, window));
        }
        EXPECT_EQ(fromSuccessor, fromSource);
        EXPECT_TRUE(allNear(fromSuccessor, expected, 0.0, relativeTolerance<T>()));
    }
}

TYPED_TEST(CrestTrackerTest, RefusesAnEmptyWindowAndMismatchedLengths)
{
    using T = TypeParam;
    CrestTracker<T> tracker;
    ASSERT_TRUE(tracker.setLength(4));
    EXPECT_FALSE(tracker.setLength(0));
    EXPECT_EQ(tracker.length(), 4u);
    // The refused length left the window of 4 in place.
    const std::vector<T> x = testSignal<T>(4);
    std::vector<T> crests(x.size());
    std::vector<double> expected(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        crests[k] = tracker.analyse(x[k]);
        expected[k] = bruteForceCrest(x, k, 4);
    }
    EXPECT_TRUE(allNear(crests, expected, 0.0, relativeTolerance<T>()));

    std::vector<T> input(8, T(1)), output(16, T(-2));
    const typename CrestTracker<T>::Limits limits{T(1), T(2)};
    tracker.process(input.data(), 8, output.data(), 15, 1, 2, limits);
    tracker.process(input.data(), 8, output.data(), 16, 2, 3, limits);
    tracker.process(input.data(), 8, output.data(), 16, 0, 2, limits);
    EXPECT_TRUE(allNear(output, std::vector<T>(16, T(-2)), 0, 0));
}

TYPED_TEST(CrestTrackerTest, ProcessingDoesNotAllocate)
{
    using T = TypeParam;
    constexpr std::size_t window = 9600;
    CrestTracker<T> tracker;
    ASSERT_TRUE(tracker.setLength(window));
    tracker.setLowPass(vq::orvane::AutoControl<T>::lowPass(96000.0));
    // A falling ramp longer than the window fills the queue of maxima.
    std::vector<T> x(2 * window);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<T>(1.0 - double(k) / double(x.size()));
    std::vector<T> output(2 * x.size());
    const typename CrestTracker<T>::Limits limits{T(5), T(13)};
    const vq::test::AllocationCounter counter;
    tracker.process(x.data(), x.size(), output.data(), output.size(), 1, 2, limits);
    tracker.reset();
    tracker.process(x.data(), 7, output.data(), 14, 1, 2, limits);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(output[0], T(0));
}

} // namespace
