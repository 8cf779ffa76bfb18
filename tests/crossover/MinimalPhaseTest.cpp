#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "crossover/ButterworthReference.h"
#include "support/Signals.h"
#include "support/Spectrum.h"
#include "support/Tolerance.h"
#include "vq/filter/crossover/DelayEstimate.h"
#include "vq/filter/crossover/FilterSet.h"
#include "vq/filter/crossover/MinimalPhase.h"

namespace {

using vq::filter::crossover::estimate_delay;
using vq::filter::crossover::FilterSet;
using vq::filter::crossover::MinimalPhase;
using vq::filter::crossover::TapRange;
using vq::test::unitImpulse;

template <typename T>
std::int32_t delayOf(TapRange<T> taps)
{
    return estimate_delay<std::remove_const_t<T>>(taps.begin(), taps.end());
}

// `taps` moved `shift` places later, the first ones 0 and the last ones dropped.
template <typename T>
std::vector<std::remove_const_t<T>> delayed(TapRange<T> taps, std::size_t shift)
{
    std::vector<std::remove_const_t<T>> result(taps.size(), 0);
    std::copy(taps.begin(), taps.end() - shift, result.begin() + shift);
    return result;
}

template <typename T>
class MinimalPhaseDesign : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MinimalPhaseDesign, SampleTypes);

// Crossovers 200 and 2000 Hz, order 4, at 44.1 kHz; a design is heavy (four 2^18-point
// transforms per crossover), so one test checks the whole bank.
TYPED_TEST(MinimalPhaseDesign, CrossoversAt200And2000Hz)
{
    using T = TypeParam;
    FilterSet<T> bank;
    ASSERT_TRUE(MinimalPhase<T>()(bank, T(44100), 4, {T(200), T(2000)}));
    FilterSet<T> single;
    ASSERT_TRUE(MinimalPhase<T>()(single, T(44100), 4, {T(2000)}));

    {
        SCOPED_TRACE("low-pass delays and bank delay");
        EXPECT_EQ(bank.filterCount, 3u);
        EXPECT_EQ(bank.tapsPerFilter, 4096u);
        EXPECT_EQ(bank.taps.size(), 3u * 4096u);
        EXPECT_EQ(delayOf(single.filter(0)), 7); // the low-pass at 2000 Hz
        EXPECT_EQ(delayOf(bank.filter(0)), 90);  // the low-pass at 200 Hz
        EXPECT_EQ(MinimalPhase<T>::bank_delay(single), std::optional<std::uint32_t>(7));
        EXPECT_EQ(MinimalPhase<T>::bank_delay(bank), std::optional<std::uint32_t>(90));
    }
    {
        // The top band is the impulse at 7 minus the 2000 Hz low-pass, all then delayed by
        // 83 more to the 200 Hz low-pass's 90; the middle band is the delayed 2000 Hz
        // low-pass minus the 200 Hz one; the three sum to the impulse at 90.
        SCOPED_TRACE("alignment");
        const std::vector<T> lowPass2000 = delayed(single.filter(0), 83);
        const auto lowPass200 = bank.filter(0);
        std::vector<T> middle(4096);
        std::vector<T> top(4096);
        std::vector<T> sum(4096);
        for (std::size_t i = 0; i < 4096; ++i)
        {
            middle[i] = lowPass2000[i] - lowPass200[i];
            top[i] = (i == 90 ? T(1) : T(0)) - lowPass2000[i];
            sum[i] = bank.filter(0)[i] + bank.filter(1)[i] + bank.filter(2)[i];
        }
        // Only the subtractions' rounding remains: measured 1.2 eps in float, exact in double.
        const double tolerance = 4.0 * std::numeric_limits<T>::epsilon();
        EXPECT_TRUE(
            vq::test::allNear(std::vector<T>(bank.filter(1).begin(), bank.filter(1).end()), middle, tolerance, 0.0));
        EXPECT_TRUE(
            vq::test::allNear(std::vector<T>(bank.filter(2).begin(), bank.filter(2).end()), top, tolerance, 0.0));
        EXPECT_TRUE(vq::test::allNear(sum, unitImpulse<T>(4096, 90), tolerance, 0.0));
    }

    // Double: truncation to 4096 taps, measured 1.3e-8 at most. Float: the cepstrum's 2^18-point
    // transforms, logarithms and exponentials in single precision, measured 2.4e-3 at most.
    const double tolerance = std::is_same_v<T, float> ? 1e-2 : 1e-7;
    const std::size_t points = 65536;
    for (const auto& [taps, cutoff] : {std::pair(bank.filter(0), 200.0), std::pair(single.filter(0), 2000.0)})
    {
        SCOPED_TRACE(::testing::Message() << "magnitude of the low-pass at " << cutoff << " Hz");
        const std::vector<double> magnitude = vq::test::magnitudeSpectrum(taps.begin(), taps.size(), points);
        std::vector<double> expected(points / 2 + 1);
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const double frequency = static_cast<double>(i) * 44100.0 / static_cast<double>(points);
            expected[i] = vq::test::butterworthMagnitude(frequency, cutoff, 4);
        }
        EXPECT_TRUE(vq::test::allNear(magnitude, expected, tolerance, 0.0));
    }
}

template <typename T>
class MinimalPhaseBank : public ::testing::Test
{};
TYPED_TEST_SUITE(MinimalPhaseBank, SampleTypes);

TYPED_TEST(MinimalPhaseBank, WithoutCrossoversTheBankIsAnImpulseAtTapZero)
{
    using T = TypeParam;
    FilterSet<T> set;
    ASSERT_TRUE(MinimalPhase<T>()(set, T(96000), 2, {}));
    EXPECT_EQ(set.filterCount, 1u);
    EXPECT_TRUE(vq::test::allNear(set.taps, unitImpulse<T>(4096, 0), 0.0, 0.0));
    EXPECT_EQ(MinimalPhase<T>::bank_delay(set), std::optional<std::uint32_t>(0));
}

TYPED_TEST(MinimalPhaseBank, RefusesCrossoversOutOfOrderAndOrdersOutsideTwoToFour)
{
    using T = TypeParam;
    struct Case
    {
        std::vector<T> crossovers;
        std::uint32_t order;
    };
    const Case cases[] = {
        {{2000, 200}, 4}, {{200, 200}, 4}, {{200, std::numeric_limits<T>::quiet_NaN()}, 4}, {{200}, 1}, {{200}, 5}};
    for (const Case& c : cases)
    {
        FilterSet<T> set;
        EXPECT_FALSE(MinimalPhase<T>()(set, T(44100), c.order, c.crossovers));
    }
}

// The search over the band sum, on hand-made banks of short filters.
TYPED_TEST(MinimalPhaseBank, BankDelaySearch)
{
    using T = TypeParam;
    struct Case
    {
        const char* what;
        std::vector<std::vector<double>> filters;
        std::optional<std::uint32_t> expected;
    };
    const double justAbove = static_cast<double>(0.9f) + 1e-10; // rounds to 0.9f: not above it
    const Case cases[] = {
        {"single impulse", {{0, 0, 0, 1, 0, 0}}, 3},
        {"bands summed", {{0, 0.25, 0.5, 0.25, 0}, {0, -0.25, 0.5, -0.25, 0}}, 2},
        {"leading fall skipped", {{1, 0.5, 0.2, 0.95, 0.1, 0}}, 3},
        {"run: its first index", {{0, 1, 1, 1, 0.2, 0}}, 1},
        {"plateau then rise", {{0, 0.95, 0.95, 1, 0.1, 0}}, 3},
        {"the last sample is never a maximum", {{0, 0.1, 0.5, 0.95}}, 0},
        {"nothing above 0.9", {{0, 0.5, 0.89, 0.1, 0}}, 0},
        {"sum rounded to single precision", {{0, 0.5, 0, 0}, {0, justAbove - 0.5, 0, 0}}, 0},
        {"no rise at all", {{1, 1, 0.5, 0}}, 0},
        {"small peak, then one above", {{0, 0.3, 0.1, 0.2, 0.95, 0.2, 0}}, 4},
        {"two peaks above 0.9", {{0, 0.95, 0.1, 0.95, 0}}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FilterSet<T> set;
        set.filterCount = static_cast<std::uint32_t>(c.filters.size());
        set.tapsPerFilter = static_cast<std::uint32_t>(c.filters[0].size());
        for (const auto& filter : c.filters)
            for (const double tap : filter)
                set.taps.push_back(static_cast<T>(tap));
        EXPECT_EQ(MinimalPhase<T>::bank_delay(set), c.expected);
    }
}

} // namespace
