#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "centre/CentreReference.h"
#include "support/Tolerance.h"
#include "vq/orvane/CentreEstimate.h"
#include "vq/simd/Dispatch.h"

namespace {

using Complex = std::complex<double>;
using vq::test::pi;
using vq::test::referenceCentre;

struct BinCase
{
    const char* name;
    Complex left;
    Complex right;
    double weight;
};

Complex polar(double magnitude, double angle)
{
    return std::polar(magnitude, angle);
}

// Hand-made bins for the situations the rules single out.
const std::vector<BinCase> handMadeBins = {
    {"equal bins", {0.3, -0.7}, {0.3, -0.7}, 1.0},
    {"opposite bins", {0.5, 0.2}, {-0.5, -0.2}, 1.0},
    {"right silent", {0.4, 0.1}, {0.0, 0.0}, 1.0},
    {"left silent", {0.0, 0.0}, {-0.2, 0.9}, 1.0},
    {"both silent", {0.0, 0.0}, {0.0, 0.0}, 1.0},
    {"same phase, right nearer", {2.0, 0.0}, {1.0, 0.0}, 1.0},
    {"same phase, left nearer", {0.0, -0.25}, {0.0, -1.5}, 1.0},
    {"quarter turn apart", {1.0, 0.0}, {0.0, 1.0}, 1.0},
    {"foot inside the segment", {1.0, 1.0}, {1.0, -1.0}, 1.0},
    {"phase difference just below +pi", polar(1.0, 3.1), polar(0.8, -0.0415926), 1.0},
    {"phase difference just above -pi", polar(0.7, -3.1), polar(0.7, 0.0415926), 1.0},
    {"phases either side of the cut", polar(0.6, 3.14), polar(0.6, -3.14), 1.0},
    {"phase difference wrapping past pi", polar(0.9, 0.1), polar(0.5, -3.1), 1.0},
    {"weighted bin", {0.6, -0.1}, {0.5, 0.2}, 0.25},
    {"tiny bins", {3e-9, 1e-9}, {2e-9, -1e-9}, 1.0},
    {"large bins", {3e5, 1e5}, {-2e5, 4e5}, 1.0},
};

// Runs `check` once with the baseline form of the estimate and once with the
// AVX form (where the processor has AVX), then restores the default.
template <typename Check>
void inEveryForm(Check check)
{
    for (const bool avx : {false, true})
    {
        vq::simd::enable_avx_kernels(avx);
        SCOPED_TRACE(vq::simd::avx_kernels_enabled() ? "AVX form" : "baseline form");
        check();
    }
    vq::simd::enable_avx_kernels(true);
}

template <typename T>
class CentreEstimateTest : public ::testing::Test
{
protected:
    // Per-bin bound relative to the bin's scale |L| + |R|.
    static constexpr double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-14;

    // Runs the estimate over a spectrum holding `bins` and checks every bin
    // against the reference.
    void expectMatchesReference(const std::vector<BinCase>& bins, std::size_t midBins)
    {
        const std::size_t count = bins.size();
        std::vector<T> left(2 * count), right(2 * count), weights(count), centre(2 * count, T(99));
        for (std::size_t k = 0; k < count; ++k)
        {
            left[2 * k] = static_cast<T>(bins[k].left.real());
            left[2 * k + 1] = static_cast<T>(bins[k].left.imag());
            right[2 * k] = static_cast<T>(bins[k].right.real());
            right[2 * k + 1] = static_cast<T>(bins[k].right.imag());
            weights[k] = static_cast<T>(bins[k].weight);
        }
        inEveryForm([&] {
            vq::orvane::estimateCentre(left.data(), right.data(), weights.data(), centre.data(), count, midBins);
            expectBinsMatch(bins, left, right, weights, centre, midBins);
        });
    }

    void expectBinsMatch(const std::vector<BinCase>& bins, const std::vector<T>& left, const std::vector<T>& right,
                         const std::vector<T>& weights, const std::vector<T>& centre, std::size_t midBins)
    {
        for (std::size_t k = 0; k < bins.size(); ++k)
        {
            // The reference sees the inputs as the estimate saw them (rounded to T).
            const Complex l(left[2 * k], left[2 * k + 1]);
            const Complex r(right[2 * k], right[2 * k + 1]);
            const Complex expected = referenceCentre(l, r, weights[k], k < midBins);
            const double scale = std::abs(l) + std::abs(r);
            EXPECT_TRUE(vq::test::isNear(centre[2 * k], expected.real(), tolerance * scale, tolerance))
                << bins[k].name << " (bin " << k << ", real part)";
            EXPECT_TRUE(vq::test::isNear(centre[2 * k + 1], expected.imag(), tolerance * scale, tolerance))
                << bins[k].name << " (bin " << k << ", imaginary part)";
        }
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CentreEstimateTest, SampleTypes);

TYPED_TEST(CentreEstimateTest, HandMadeBinsFollowTheRules)
{
    // Every hand-made bin at every offset, so each passes through every lane
    // of the vector loop and through the one-bin tail.
    for (std::size_t offset = 0; offset < 9; ++offset)
    {
        std::vector<BinCase> bins(offset, BinCase{"filler", {0.1, 0.2}, {0.3, -0.1}, 1.0});
        bins.insert(bins.end(), handMadeBins.begin(), handMadeBins.end());
        SCOPED_TRACE(offset);
        this->expectMatchesReference(bins, 0);
    }
}

TYPED_TEST(CentreEstimateTest, KnownCentres)
{
    // Values worked out by hand from the rules.
    const std::size_t count = 9;
    std::vector<TypeParam> left = {1, 0, 2, 0, 1, 1, 0.5, 0.25, 0.4, 0.1, 0.5, 0.2, 1, 0, 0.3, -0.7, 0, 0};
    std::vector<TypeParam> right = {0, 1, 1, 0, 1, -1, 0.5, 0.25, 0, 0, -0.5, -0.2, 0, 1, 0.3, -0.7, 0, 0};
    std::vector<TypeParam> weights(count, TypeParam(1));
    std::vector<TypeParam> centre(2 * count);
    vq::orvane::estimateCentre(left.data(), right.data(), weights.data(), centre.data(), count, 1);
    const std::vector<double> expected = {0.5,         0.5, // bin 0, mid rule: (L + R)/2
                                          13.0 / 18.0, 0, // same phase, |R| < |L|: C0 = R, s = 0.5 + 0.5·(2/3)² = 13/18
                                          0.625,       0,      // ±45°: C0 = (1, 0), φ = 0.5, s = 0.625
                                          0.5,         0.25,   // equal: C = L
                                          0,           0,      // right silent: C0 = 0
                                          0,           0,      // opposite: C0 = 0
                                          0.3125,      0.3125, // quarter turn: C0 = (0.5, 0.5), s = 0.625
                                          0.3,         -0.7,   // equal again, past the vector lanes
                                          0,           0};     // silent
    EXPECT_TRUE(vq::test::allNear(centre, expected, 1e-7, 1e-6));
}

TYPED_TEST(CentreEstimateTest, RandomBinsMatchTheReference)
{
    // Random magnitudes over six decades and random phases, with every fourth
    // bin a near copy of its left partner and every fifth a near opposite.
    std::mt19937 generator(1234);
    std::uniform_real_distribution<double> logMagnitude(-3.0, 3.0);
    std::uniform_real_distribution<double> angle(-pi, pi);
    std::uniform_real_distribution<double> nudge(-1e-3, 1e-3);
    std::vector<BinCase> bins;
    for (std::size_t k = 0; k < 2049; ++k)
    {
        const Complex l = polar(std::pow(10.0, logMagnitude(generator)), angle(generator));
        Complex r = polar(std::pow(10.0, logMagnitude(generator)), angle(generator));
        if (k % 4 == 0)
            r = l * Complex(1.0 + nudge(generator), nudge(generator));
        else if (k % 5 == 0)
            r = -l * Complex(1.0 + nudge(generator), nudge(generator));
        bins.push_back({"random bin", l, r, 1.0});
    }
    this->expectMatchesReference(bins, 2);
}

TYPED_TEST(CentreEstimateTest, EveryFormGivesTheOneBinResultBitForBit)
{
    // Bin by bin, on its own, the estimate runs the one-bin form of the rule;
    // a whole spectrum runs the vector forms over most bins.
    using T = TypeParam;
    const std::size_t count = 2049;
    std::mt19937 generator(99);
    std::normal_distribution<double> value(0.0, 1.0);
    std::vector<T> left(2 * count), right(2 * count), weights(count, T(1)), single(2 * count);
    for (std::size_t i = 0; i < 2 * count; ++i)
    {
        left[i] = static_cast<T>(value(generator));
        right[i] = static_cast<T>(i % 6 == 0 ? -left[i] : value(generator));
    }
    for (std::size_t k = 0; k < count; ++k)
        vq::orvane::estimateCentre(left.data() + 2 * k, right.data() + 2 * k, weights.data() + k, single.data() + 2 * k,
                                   1, 0);
    inEveryForm([&] {
        std::vector<T> whole(2 * count);
        vq::orvane::estimateCentre(left.data(), right.data(), weights.data(), whole.data(), count, 0);
        EXPECT_TRUE(vq::test::allNear(whole, single, 0.0, 0.0));
    });
}

TYPED_TEST(CentreEstimateTest, MidBinsTakeTheMidWhateverTheirPhase)
{
    std::vector<BinCase> bins(handMadeBins.begin(), handMadeBins.end());
    this->expectMatchesReference(bins, 7);
}

} // namespace
