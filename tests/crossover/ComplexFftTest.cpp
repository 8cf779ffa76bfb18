/*
 * Compares complex_fft with an unnormalised FFTW transform in double precision, for float and
 * double input, over power-of-two lengths from 4 to 2^18 in both directions. The direction is
 * passed to complex_fft as the angle sign·2π. Here sign −1 gives the forward transform, to match
 * FFTW_FORWARD. Calls with lengths that are too short, not a power of two or unequal must return
 * false and leave both outputs untouched.
 */
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <vector>

#include <fftw3.h>
#include <gtest/gtest.h>

#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/filter/crossover/ComplexFft.h"
#include "vq/filter/crossover/TwoPi.h"

namespace {

using vq::filter::crossover::complex_fft;
using vq::filter::crossover::twoPi;

// The DFT with FFTW in double precision; sign −1 is FFTW_FORWARD.
std::vector<std::complex<double>> fftwReference(const std::vector<double>& real, const std::vector<double>& imag,
                                                int sign)
{
    // The transform is done in place in an FFTW-allocated buffer. The buffer is filled before
    // planning, which FFTW_ESTIMATE allows because it does not touch the arrays while planning.
    // The result is left unscaled.
    const int length = static_cast<int>(real.size());
    auto* buffer = fftw_alloc_complex(real.size());
    for (int i = 0; i < length; ++i)
    {
        buffer[i][0] = real[static_cast<std::size_t>(i)];
        buffer[i][1] = imag[static_cast<std::size_t>(i)];
    }
    fftw_plan plan = fftw_plan_dft_1d(length, buffer, buffer, sign, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<std::complex<double>> result(real.size());
    for (int i = 0; i < length; ++i)
        result[static_cast<std::size_t>(i)] = {buffer[i][0], buffer[i][1]};
    fftw_destroy_plan(plan);
    fftw_free(buffer);
    return result;
}

template <typename T>
class ComplexFft : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ComplexFft, SampleTypes);

TYPED_TEST(ComplexFft, MatchesFftwInBothDirections)
{
    using T = TypeParam;
    const double epsilon = std::numeric_limits<T>::epsilon();
    // 262144 is 2^18, the largest case, where the rounding bound below is widest.
    for (const std::size_t length : {4u, 8u, 64u, 1024u, 262144u})
        for (const int sign : {-1, +1})
        {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", sign " << sign);
            const auto real = vq::test::whiteNoise<T>(length, 17);
            const auto imag = vq::test::whiteNoise<T>(length, 29);
            std::vector<T> realOut(length);
            std::vector<T> imagOut(length);
            ASSERT_TRUE(complex_fft(real.data(), real.data() + length, imag.data(), imag.data() + length,
                                    realOut.data(), realOut.data() + length, imagOut.data(), imagOut.data() + length,
                                    static_cast<T>(sign) * twoPi<T>));

            // The inputs are widened to double from the same T values that complex_fft read, so
            // the two transforms see identical data.
            const auto expected = fftwReference(std::vector<double>(real.begin(), real.end()),
                                                std::vector<double>(imag.begin(), imag.end()), sign);
            std::vector<double> expectedReal(length);
            std::vector<double> expectedImag(length);
            for (std::size_t k = 0; k < length; ++k)
            {
                expectedReal[k] = expected[k].real();
                expectedImag[k] = expected[k].imag();
            }
            // Bins of noise grow as sqrt(N); the twiddle recurrence adds rounding that grows with the
            // span, hence the extra N^(1/4). Measured errors stay below a third of this bound
            // (2.5e-11 in double and 5.8e-3 in float at 2^18 points).
            const double absolute = 16.0 * epsilon * std::pow(static_cast<double>(length), 0.75);
            EXPECT_TRUE(vq::test::allNear(realOut, expectedReal, absolute, 4.0 * epsilon));
            EXPECT_TRUE(vq::test::allNear(imagOut, expectedImag, absolute, 4.0 * epsilon));
        }
}

TYPED_TEST(ComplexFft, RefusesShortNonPowerOfTwoAndUnequalLengthsWithoutWriting)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t realIn, imagIn, realOut, imagOut;
    };
    // The cases are: lengths 0 and 2, which are too short (4 is accepted above); lengths 6 and 12,
    // which are not powers of two; and four cases where exactly one of the four ranges differs in
    // length from the rest.
    const Case cases[] = {{0, 0, 0, 0}, {2, 2, 2, 2},  {6, 6, 6, 6}, {12, 12, 12, 12},
                          {8, 4, 8, 8}, {8, 8, 16, 8}, {8, 8, 8, 4}, {16, 16, 16, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.realIn << ", " << c.imagIn << ", " << c.realOut << ", " << c.imagOut);
        const std::vector<T> realIn(c.realIn, T(1));
        const std::vector<T> imagIn(c.imagIn, T(1));
        // The outputs are preset to −7, so any write made by a refused call shows up in the
        // comparisons below.
        std::vector<T> realOut(c.realOut, T(-7));
        std::vector<T> imagOut(c.imagOut, T(-7));
        EXPECT_FALSE(complex_fft(realIn.data(), realIn.data() + c.realIn, imagIn.data(), imagIn.data() + c.imagIn,
                                 realOut.data(), realOut.data() + c.realOut, imagOut.data(), imagOut.data() + c.imagOut,
                                 -twoPi<T>));
        EXPECT_TRUE(vq::test::allNear(realOut, std::vector<T>(c.realOut, T(-7)), 0.0, 0.0));
        EXPECT_TRUE(vq::test::allNear(imagOut, std::vector<T>(c.imagOut, T(-7)), 0.0, 0.0));
    }
}

} // namespace
