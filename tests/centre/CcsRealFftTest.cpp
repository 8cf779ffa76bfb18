/*
 * Checks CcsRealFft in float and double against the FFTW-based reference helpers, over orders from
 * 1 to 15. Each test makes a fresh transform and calls setup(order) before forward or inverse. The
 * forward result is N + 2 values, interleaved real and imaginary parts of bins 0 to N/2, with the
 * imaginary parts of bins 0 and N/2 written as exact zeros. The inverse ignores those two slots, a
 * forward then inverse returns the frame, and setup refuses orders 0 and 31.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "centre/CentreReference.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/CcsRealFft.h"

namespace {

using vq::test::fftwForward;
using vq::test::fftwInverse;

template <typename T>
std::vector<double> widened(const std::vector<T>& values)
{
    // The reference runs in double, so it sees exactly the values the transform under test
    // received, already rounded to T.
    return std::vector<double>(values.begin(), values.end());
}

template <typename T>
class CcsRealFftTest : public ::testing::Test
{
protected:
    // Measured worst cases on unit-level noise (3e-8 in float, where the
    // double result is rounded to float; 1.1e-15 in double) times about seven.
    static constexpr double tolerance = std::is_same_v<T, float> ? 2e-7 : 1e-14;
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CcsRealFftTest, SampleTypes);

// The engine's sizes (4096 … 32768) and the small ones with their own paths.
const std::vector<std::uint32_t> orders = {1, 2, 3, 4, 5, 12, 13, 14, 15};

TYPED_TEST(CcsRealFftTest, ForwardMatchesFftwScaledInCcsLayout)
{
    using T = TypeParam;
    for (const std::uint32_t order : orders)
    {
        SCOPED_TRACE(order);
        vq::orvane::CcsRealFft<T> fft;
        ASSERT_TRUE(fft.setup(order));
        const std::size_t n = std::size_t{1} << order;
        ASSERT_EQ(fft.size(), n);
        const auto samples = vq::test::whiteNoise<T>(n, 100 + order);
        // Filled with 99 so that any of the N + 2 slots the forward pass leaves unwritten fails
        // the comparison. For order 1 that is four values, for order 15 it is 32770.
        std::vector<T> spectrum(n + 2, T(99));
        fft.forward(samples.data(), spectrum.data());
        const auto expected = fftwForward(widened(samples));
        EXPECT_TRUE(vq::test::allNear(spectrum, expected, TestFixture::tolerance, TestFixture::tolerance));
        // Bins 0 and N/2 of a real signal are real. Their imaginary slots must hold exactly zero,
        // not a rounding residue.
        EXPECT_EQ(spectrum[1], T(0));
        EXPECT_EQ(spectrum[n + 1], T(0));
    }
}

TYPED_TEST(CcsRealFftTest, InverseMatchesFftwScaled)
{
    using T = TypeParam;
    for (const std::uint32_t order : orders)
    {
        SCOPED_TRACE(order);
        vq::orvane::CcsRealFft<T> fft;
        ASSERT_TRUE(fft.setup(order));
        const std::size_t n = std::size_t{1} << order;
        auto spectrum = vq::test::whiteNoise<T>(n + 2, 200 + order);
        // Zeroed before the reference runs, so FFTW inverts a spectrum that a real signal can
        // have.
        spectrum[1] = T(0);
        spectrum[n + 1] = T(0);
        const auto expected = fftwInverse(widened(spectrum));

        // The imaginary parts of bins 0 and N/2 are not read.
        spectrum[1] = T(5);
        spectrum[n + 1] = T(-3);
        std::vector<T> samples(n, T(99));
        fft.inverse(spectrum.data(), samples.data());
        EXPECT_TRUE(vq::test::allNear(samples, expected, TestFixture::tolerance, TestFixture::tolerance));
    }
}

TYPED_TEST(CcsRealFftTest, ForwardThenInverseReturnsTheFrame)
{
    using T = TypeParam;
    for (const std::uint32_t order : orders)
    {
        SCOPED_TRACE(order);
        vq::orvane::CcsRealFft<T> fft;
        ASSERT_TRUE(fft.setup(order));
        const std::size_t n = std::size_t{1} << order;
        // A windowed, zero-padded frame, as the centre extraction transforms.
        auto frame = vq::test::whiteNoise<T>(n, 300 + order);
        // Zeroing the second half of the frame, j from N/2 to N - 1, gives the zero-padded shape.
        for (std::size_t j = n / 2; j < n; ++j)
            frame[j] = T(0);
        std::vector<T> spectrum(n + 2), back(n);
        fft.forward(frame.data(), spectrum.data());
        fft.inverse(spectrum.data(), back.data());
        EXPECT_TRUE(vq::test::allNear(back, frame, TestFixture::tolerance, TestFixture::tolerance));
    }
}

TYPED_TEST(CcsRealFftTest, SetupRefusesOrdersOutsideOneToThirty)
{
    vq::orvane::CcsRealFft<TypeParam> fft;
    ASSERT_TRUE(fft.setup(3));
    // Both refusals come after a successful setup(3). The size check below expects the earlier
    // 8-point setup to be kept.
    EXPECT_FALSE(fft.setup(0));
    EXPECT_FALSE(fft.setup(31));
    EXPECT_EQ(fft.size(), 8u);
}

} // namespace
