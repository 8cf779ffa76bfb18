/*
 * Checks complex_multiply_accumulate for float and double. The function adds the bin-by-bin
 * complex product A·B to Y, with each complex array held as separate real and imaginary arrays of
 * n values. One test compares every bin against a long double reference and checks that the bins
 * around the range are left as they were. Another repeats an exact product so that its sum builds
 * up over calls. The last points Y one bin past A, which fixes the order in which bins are read
 * and written.
 */
#include <cstddef>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/fftconvolver/complex_multiply_accumulate.h"

namespace {

using vq::fftconvolver::complex_multiply_accumulate;
using vq::test::isNear;

template <typename T>
class ComplexMultiplyAccumulateTest : public ::testing::Test
{
protected:
    // Three rounded operations per result on values of magnitude ≤ 3.
    static constexpr double tolerance = 16 * std::numeric_limits<T>::epsilon();
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ComplexMultiplyAccumulateTest, SampleTypes);

TYPED_TEST(ComplexMultiplyAccumulateTest, MatchesTheComplexProductSumAndLeavesLaterBinsAlone)
{
    using T = TypeParam;
    // Eight extra bins after the range, so a write past the last of the n bins fails the
    // unchanged-bin check.
    constexpr std::size_t guard = 8;
    struct Case
    {
        std::size_t n;
        std::size_t offset; // start the arrays off the 16-byte boundary
    };
    // n = 0 must write nothing; counts from 1 to 9 sit just below, at and above small multiples,
    // so any main loop and remainder step both run; 1025 gives a long run with a one-bin tail;
    // offsets 1 and 3 move the start.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {7, 0}, {8, 1}, {9, 0}, {1025, 0}, {1025, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", offset " + std::to_string(c.offset));
        const std::size_t length = c.offset + c.n + guard;
        // Each case gets its own seed, for example 35 for n = 2 and offset 1, and the six arrays
        // use seed through seed + 5.
        const auto seed = static_cast<std::uint32_t>(17 * c.n + c.offset);
        auto yRe = vq::test::whiteNoise<T>(length, seed);
        auto yIm = vq::test::whiteNoise<T>(length, seed + 1);
        const auto aRe = vq::test::whiteNoise<T>(length, seed + 2);
        const auto aIm = vq::test::whiteNoise<T>(length, seed + 3);
        const auto bRe = vq::test::whiteNoise<T>(length, seed + 4);
        const auto bIm = vq::test::whiteNoise<T>(length, seed + 5);
        // Copies of Y made before the call, so the reference is built from the values the call
        // started with.
        const auto yRe0 = yRe;
        const auto yIm0 = yIm;

        const std::size_t o = c.offset;
        complex_multiply_accumulate(c.n, yRe.data() + o, yIm.data() + o, aRe.data() + o, aIm.data() + o, bRe.data() + o,
                                    bIm.data() + o);

        for (std::size_t k = 0; k < length; ++k)
        {
            // Bins in the leading offset and the trailing guard must match bit for bit.
            if (k < o || k >= o + c.n)
            {
                ASSERT_EQ(yRe[k], yRe0[k]) << "bin " << k << " outside the range changed";
                ASSERT_EQ(yIm[k], yIm0[k]) << "bin " << k << " outside the range changed";
                continue;
            }
            using L = long double;
            // The reference y + (ar·br − ai·bi) and y + (ar·bi + ai·br) is computed in long
            // double, so its own rounding is small next to T's.
            const L re = L(yRe0[k]) + (L(aRe[k]) * L(bRe[k]) - L(aIm[k]) * L(bIm[k]));
            const L im = L(yIm0[k]) + (L(aRe[k]) * L(bIm[k]) + L(aIm[k]) * L(bRe[k]));
            ASSERT_TRUE(isNear(yRe[k], static_cast<double>(re), this->tolerance, this->tolerance)) << "bin " << k;
            ASSERT_TRUE(isNear(yIm[k], static_cast<double>(im), this->tolerance, this->tolerance)) << "bin " << k;
        }
    }
}

TYPED_TEST(ComplexMultiplyAccumulateTest, OneTimesIAddsIOnEveryCall)
{
    using T = TypeParam;
    const std::size_t n = 1025;
    // With a = 1 and b = i the product is exactly i, so the real part stays exactly 0 and the
    // imaginary part is exactly 1, 2, 3 after each call, which allows ASSERT_EQ with no tolerance.
    std::vector<T> yRe(n, T(0)), yIm(n, T(0)), aRe(n, T(1)), aIm(n, T(0)), bRe(n, T(0)), bIm(n, T(1));
    for (int call = 1; call <= 3; ++call)
    {
        complex_multiply_accumulate(n, yRe.data(), yIm.data(), aRe.data(), aIm.data(), bRe.data(), bIm.data());
        for (std::size_t k = 0; k < n; ++k)
        {
            ASSERT_EQ(yRe[k], T(0)) << "call " << call << ", bin " << k;
            ASSERT_EQ(yIm[k], T(call)) << "call " << call << ", bin " << k;
        }
    }
}

TYPED_TEST(ComplexMultiplyAccumulateTest, OverlappingArraysBehaveAsOneBinAtATime)
{
    // Y shares storage with A, one bin further on: every bin reads the value
    // the previous bin has just written.
    using T = TypeParam;
    using L = long double;
    const std::size_t n = 11;
    auto re = vq::test::whiteNoise<T>(n + 1, 5, 0.5);
    auto im = vq::test::whiteNoise<T>(n + 1, 6, 0.5);
    const auto bRe = vq::test::whiteNoise<T>(n, 7);
    const auto bIm = vq::test::whiteNoise<T>(n, 8);

    // The reference walks the bins in order, so bin k + 1 gains a product built from bin k's
    // already updated value.
    std::vector<L> expectedRe(re.begin(), re.end()), expectedIm(im.begin(), im.end());
    for (std::size_t k = 0; k < n; ++k)
    {
        const L aRe = expectedRe[k], aIm = expectedIm[k];
        expectedRe[k + 1] += aRe * L(bRe[k]) - aIm * L(bIm[k]);
        expectedIm[k + 1] += aRe * L(bIm[k]) + aIm * L(bRe[k]);
    }

    // Y starts one element after A in the same storage, so the value written as y[k] is read as
    // a[k + 1] at the next step.
    complex_multiply_accumulate(n, re.data() + 1, im.data() + 1, re.data(), im.data(), bRe.data(), bIm.data());

    // The loop runs to n inclusive: bin 0 is only read and must keep its start value, while bins 1
    // to n were written.
    for (std::size_t k = 0; k <= n; ++k)
    {
        ASSERT_TRUE(isNear(re[k], static_cast<double>(expectedRe[k]), this->tolerance, this->tolerance)) << k;
        ASSERT_TRUE(isNear(im[k], static_cast<double>(expectedIm[k]), this->tolerance, this->tolerance)) << k;
    }
}

} // namespace
