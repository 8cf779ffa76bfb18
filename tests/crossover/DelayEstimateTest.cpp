#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "vq/filter/crossover/DelayEstimate.h"

namespace {

using vq::filter::crossover::estimate_delay;

template <typename T>
class DelayEstimate : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DelayEstimate, SampleTypes);

// Two taps a and b at positions d and d + 1 have the phase delay d + b/(a + b)
// at low frequencies (to first order), or d + 0.5 exactly when a = b, so the
// rounded-down estimate is d whatever the rounding. A larger second tap pulls it
// to d + 1 minus something; a negative second tap leads.
TYPED_TEST(DelayEstimate, PhaseDelayRoundedDown)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length, position;
        double first, second;
        std::int32_t expected;
    };
    const Case cases[] = {
        {4096, 0, 1.0, 0.0, 0}, // a unit impulse at tap 0: bin 1 is exactly 1
        {4096, 0, 0.5, 0.5, 0},       {4096, 7, 0.5, 0.5, 7},       {4096, 100, 0.5, 0.5, 100},
        {4096, 2047, 0.5, 0.5, 2047}, {4096, 4094, 0.5, 0.5, 4094}, {4096, 20, 0.25, 0.75, 20},
        {256, 30, 0.5, 0.5, 30},      {4096, 0, 3.0, -1.0, -1}, // phase delay −0.5: a leading phase
        {4096, 0, -1.0, 3.0, 1},                                // its mirror image: 1.5
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.first << " and " << c.second << " at " << c.position << " of " << c.length);
        std::vector<T> taps(c.length, T(0));
        taps[c.position] = static_cast<T>(c.first);
        taps[c.position + 1] = static_cast<T>(c.second);
        EXPECT_EQ(estimate_delay<T>(taps.data(), taps.data() + c.length), c.expected);
    }
}

TYPED_TEST(DelayEstimate, UnitImpulseGivesItsPositionOrOneLess)
{
    using T = TypeParam;
    for (const std::size_t position : {1u, 7u, 100u, 1000u, 4095u})
    {
        SCOPED_TRACE(position);
        const std::vector<T> taps = vq::test::unitImpulse<T>(4096, position);
        const std::int32_t delay = estimate_delay<T>(taps.data(), taps.data() + taps.size());
        EXPECT_GE(delay, static_cast<std::int32_t>(position) - 1);
        EXPECT_LE(delay, static_cast<std::int32_t>(position));
    }
}

// The exact results for unit impulses in 4096 taps in double precision: the phase delay of an
// impulse at tap d is d up to rounding, and with FFTW's rounding the floor keeps d at each of
// these positions (the former radix-2 transform gave 6 at tap 7, a value just below 7).
TEST(DelayEstimateInDouble, UnitImpulseExamples)
{
    struct Case
    {
        std::size_t position;
        std::int32_t expected;
    };
    for (const Case c : {Case{0, 0}, Case{7, 7}, Case{100, 100}})
    {
        const std::vector<double> taps = vq::test::unitImpulse<double>(4096, c.position);
        EXPECT_EQ(estimate_delay<double>(taps.data(), taps.data() + taps.size()), c.expected) << c.position;
    }
}

TYPED_TEST(DelayEstimate, LengthsThatAreNotPowersOfTwoGiveZero)
{
    using T = TypeParam;
    for (const std::size_t length : {0u, 3u, 100u})
    {
        SCOPED_TRACE(length);
        const std::vector<T> taps = vq::test::unitImpulse<T>(length + 1, length / 2);
        EXPECT_EQ(estimate_delay<T>(taps.data(), taps.data() + length), 0);
    }
}

} // namespace
