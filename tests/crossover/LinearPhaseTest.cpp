#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "crossover/ButterworthReference.h"
#include "support/Signals.h"
#include "support/Spectrum.h"
#include "support/Tolerance.h"
#include "vq/filter/crossover/AntiImageKernel.h"
#include "vq/filter/crossover/FilterSet.h"
#include "vq/filter/crossover/LinearPhase.h"

namespace {

using vq::filter::crossover::anti_image_kernel;
using vq::filter::crossover::design_linear_phase;
using vq::filter::crossover::FilterSet;
using vq::test::butterworthMagnitude;
using vq::test::unitImpulse;

template <typename T>
std::vector<T> sumOfBands(const FilterSet<T>& set)
{
    std::vector<T> sum(set.tapsPerFilter, T(0));
    for (std::uint32_t z = 0; z < set.filterCount; ++z)
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += set.filter(z)[i];
    return sum;
}

template <typename T>
class LinearPhase : public ::testing::Test
{
protected:
    const std::vector<T> crossovers = {100, 1000, 5000, 10000};
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LinearPhase, SampleTypes);

TYPED_TEST(LinearPhase, BandsSumToTheAntiImageKernel)
{
    using T = TypeParam;
    const double epsilon = std::numeric_limits<T>::epsilon();

    // Oversampled by two: the bands sum to the kernel, which a single band is on its own.
    FilterSet<T> kernel;
    ASSERT_TRUE(design_linear_phase<T>(kernel, 88200, 4, {}, 8192, T(22050)));
    FilterSet<T> bank;
    ASSERT_TRUE(design_linear_phase<T>(bank, 88200, 4, this->crossovers, 8192, T(22050)));
    EXPECT_EQ(bank.filterCount, 5u);
    EXPECT_EQ(bank.tapsPerFilter, 8192u);
    EXPECT_EQ(bank.taps.size(), 5u * 8192u);
    EXPECT_TRUE(bank.filter(5).empty());
    // Measured at most 0.1 eps: the transforms' rounding largely cancels in the sum.
    EXPECT_TRUE(vq::test::allNear(sumOfBands(bank), kernel.taps, 4.0 * epsilon, 0.0));

    // Without oversampling the kernel is a unit impulse at L/2, up to its rounding (measured 4.5 eps).
    FilterSet<T> plain;
    ASSERT_TRUE(design_linear_phase<T>(plain, 44100, 2, this->crossovers, 4096, T(22050)));
    EXPECT_TRUE(vq::test::allNear(sumOfBands(plain), unitImpulse<T>(4096, 2048), 16.0 * epsilon, 0.0));
    FilterSet<T> single;
    ASSERT_TRUE(design_linear_phase<T>(single, 44100, 2, {}, 4096, T(22050)));
    EXPECT_EQ(single.filterCount, 1u);
    EXPECT_TRUE(vq::test::allNear(single.taps, unitImpulse<T>(4096, 2048), 16.0 * epsilon, 0.0));
}

// Without the kernel, band k's DFT on the L-point grid is the difference of the analytic
// Butterworth magnitudes at its two edges (the top band: 1 minus the last low-pass), and
// every band is symmetric about L/2.
TYPED_TEST(LinearPhase, WithoutCutoffBandsAreSymmetricButterworthDifferences)
{
    using T = TypeParam;
    const double epsilon = std::numeric_limits<T>::epsilon();
    const std::size_t length = 8192;
    const double rate = 44100;
    for (const std::uint32_t order : {2u, 3u, 4u})
    {
        SCOPED_TRACE(::testing::Message() << "order " << order);
        FilterSet<T> bank;
        ASSERT_TRUE(design_linear_phase<T>(bank, 44100, order, this->crossovers, length, T(0)));
        for (std::uint32_t z = 0; z < bank.filterCount; ++z)
        {
            SCOPED_TRACE(::testing::Message() << "band " << z);
            const auto band = bank.filter(z);
            std::vector<T> lower(band.begin() + 1, band.begin() + length / 2);
            std::vector<T> upper(band.begin() + length / 2 + 1, band.end());
            std::reverse(upper.begin(), upper.end());
            EXPECT_TRUE(vq::test::allNear(lower, upper, 4.0 * epsilon, 0.0)); // measured 1 eps

            const auto spectrum = vq::test::realDft(band.begin(), band.size(), length);
            std::vector<double> real(length / 2 + 1);
            std::vector<double> expected(length / 2 + 1);
            for (std::size_t i = 0; i < real.size(); ++i)
            {
                real[i] = spectrum[i].real();
                const double frequency = static_cast<double>(i) * rate / static_cast<double>(length);
                const double upperEdge =
                    z < this->crossovers.size() ? butterworthMagnitude(frequency, this->crossovers[z], order) : 1.0;
                const double lowerEdge = z > 0 ? butterworthMagnitude(frequency, this->crossovers[z - 1], order) : 0.0;
                expected[i] = (i % 2 == 0 ? 1.0 : -1.0) * (upperEdge - lowerEdge);
            }
            EXPECT_TRUE(vq::test::allNear(real, expected, 32.0 * epsilon, 0.0)); // measured 7 eps
        }
    }
}

TYPED_TEST(LinearPhase, KernelIsFlatHalfAmplitudeAtTheCutoffAndFarDownAbove)
{
    using T = TypeParam;
    const double epsilon = std::numeric_limits<T>::epsilon();
    const double cutoff = 22050;
    const double rate = 88200;
    const std::uint32_t length = 8192;
    const std::vector<T> kernel = anti_image_kernel<T>(length, static_cast<T>(cutoff), static_cast<T>(rate));

    // Eight times the length, so that the cutoff falls on a bin and the stop band is seen between taps.
    const std::size_t points = 8 * length;
    const std::vector<double> magnitude = vq::test::magnitudeSpectrum(kernel.data(), length, points);
    // Measured −288 dB in double and −145 dB in float (the float taps' own rounding).
    const double stopBandDb = std::is_same_v<T, float> ? -135.0 : -280.0;
    double worstStopBandDb = -400.0;
    for (std::size_t i = 0; i < magnitude.size(); ++i)
    {
        const double frequency = static_cast<double>(i) * rate / static_cast<double>(points);
        if (frequency <= 0.99 * cutoff)
            // Measured at most 26 eps from 1.
            ASSERT_TRUE(vq::test::isNear(magnitude[i], 1.0, 64.0 * epsilon, 0.0)) << frequency << " Hz";
        else if (frequency >= 1.01 * cutoff)
            worstStopBandDb = std::max(worstStopBandDb, 20.0 * std::log10(magnitude[i] + 1e-300));
    }
    EXPECT_LT(worstStopBandDb, stopBandDb);
    // −6.02 dB at the cutoff; the float kernel reads 0.0006 dB lower.
    const double cutoffDb = 20.0 * std::log10(magnitude[static_cast<std::size_t>(cutoff / rate * points)]);
    EXPECT_TRUE(vq::test::isNear(cutoffDb, 20.0 * std::log10(0.5), 0.005, 0.0));

    // A bank of one band is the kernel itself, folded in through the design's
    // transforms; in float their rounding leaves a floor near −114 dB.
    FilterSet<T> single;
    ASSERT_TRUE(design_linear_phase<T>(single, 88200, 4, {}, length, static_cast<T>(cutoff)));
    EXPECT_TRUE(vq::test::allNear(single.taps, kernel, std::is_same_v<T, float> ? 4e-6 : 1e-14, 0.0));
}

TYPED_TEST(LinearPhase, RefusesBadInputAndLeavesTheSetUntouched)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct Case
    {
        std::vector<T> crossovers;
        std::uint32_t order, length;
    };
    const Case cases[] = {
        {{1000, 800}, 4, 4096}, {{1000, 1000}, 4, 4096}, {{nan, 1000}, 4, 4096}, {{1000, nan}, 4, 4096},
        {{1000}, 1, 4096},      {{1000}, 5, 4096},       {{1000}, 4, 0},         {{1000}, 4, 2},
        {{1000}, 4, 4095},      {{1000}, 4, 6144},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.crossovers.size() << " crossovers, order " << c.order << ", length " << c.length);
        FilterSet<T> set;
        set.taps = {T(1), T(2), T(3)};
        set.filterCount = 3;
        set.tapsPerFilter = 1;
        EXPECT_FALSE(design_linear_phase<T>(set, 44100, c.order, c.crossovers, c.length, T(22050)));
        EXPECT_TRUE(vq::test::allNear(set.taps, std::vector<T>{T(1), T(2), T(3)}, 0.0, 0.0));
        EXPECT_EQ(set.filterCount, 3u);
        EXPECT_EQ(set.tapsPerFilter, 1u);
    }
}

} // namespace
