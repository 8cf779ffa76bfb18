/*
 * Checks the taps from butterworth_band against the analytic Butterworth low-pass magnitude, for
 * float and double. A DFT of the taps is compared bin by bin with 1/√(1 + (f/cutoff)^(2·order)),
 * with the sign alternating from bin to bin and the imaginary parts expected to be zero. Lengths
 * the design refuses must leave all-zero taps.
 */
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "crossover/ButterworthReference.h"
#include "support/Spectrum.h"
#include "support/Tolerance.h"
#include "vq/filter/crossover/ButterworthBand.h"

namespace {

using vq::filter::crossover::butterworth_band;
using vq::test::butterworthMagnitude;

template <typename T>
class ButterworthBand : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ButterworthBand, SampleTypes);

// The response sampled on the N-point grid must come back from a DFT of the taps,
// bin i carrying (−1)^i for the centring on tap N/2 and no imaginary part.
TYPED_TEST(ButterworthBand, DftOfTheTapsIsTheAnalyticMagnitudeCentredOnTapHalfN)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length;
        std::uint32_t order;
        double cutoff, rate;
    };
    // The cases cover orders 2 to 4, lengths from 4096 to 16384 and rates up to 192 kHz. The last
    // case puts the cutoff of 30 kHz above a quarter of its rate.
    const Case cases[] = {
        {8192, 4, 200.0, 44100.0},    {8192, 2, 2000.0, 44100.0},
        {16384, 3, 1000.0, 88200.0},  {4096, 4, 1500.0, 48000.0}, // the cutoff falls on bin 128: magnitude 1/sqrt(2)
        {4096, 2, 30000.0, 192000.0},
    };
    const double epsilon = std::numeric_limits<T>::epsilon();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.length << " taps, order " << c.order << ", cutoff " << c.cutoff);
        std::vector<T> taps(c.length);
        butterworth_band(taps.data(), taps.data() + c.length, c.order, static_cast<T>(c.cutoff),
                         static_cast<T>(c.rate));

        const auto spectrum = vq::test::realDft(taps.data(), c.length, c.length);
        const std::size_t bins = spectrum.size();
        std::vector<double> real(bins);
        std::vector<double> imag(bins);
        std::vector<double> expected(bins);
        for (std::size_t i = 0; i < bins; ++i)
        {
            real[i] = spectrum[i].real();
            imag[i] = spectrum[i].imag();
            // Bin i lies at i·rate/length. For example, bin 128 of 4096 taps at 48000 Hz is 1500
            // Hz, the cutoff of the fourth case.
            const double frequency = static_cast<double>(i) * c.rate / static_cast<double>(c.length);
            // The factor of −1 on odd bins is the linear phase of a response centred on tap N/2,
            // since e^(−iπi) = (−1)^i.
            expected[i] = (i % 2 == 0 ? 1.0 : -1.0) * butterworthMagnitude(frequency, c.cutoff, c.order);
        }

        // Rounding of the design's and the reference's transforms: measured at most 8.5 eps.
        const double absolute = 32.0 * epsilon;
        EXPECT_TRUE(vq::test::allNear(real, expected, absolute, 4.0 * epsilon));
        EXPECT_TRUE(vq::test::allNear(imag, std::vector<double>(bins, 0.0), absolute, 0.0));
    }
}

TYPED_TEST(ButterworthBand, LengthsTheTransformRefusesGiveZeros)
{
    using T = TypeParam;
    // The taps start at 3, so a result of all zeros shows that the design overwrote them for each
    // of these lengths.
    for (const std::size_t length : {1u, 2u, 6u, 12u})
    {
        SCOPED_TRACE(length);
        std::vector<T> taps(length, T(3));
        butterworth_band(taps.data(), taps.data() + length, 4, T(1000), T(44100));
        EXPECT_TRUE(vq::test::allNear(taps, std::vector<T>(length, T(0)), 0.0, 0.0));
    }
}

} // namespace
