#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/KernelForms.h"
#include "vq/orvane/GainCurve.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::orvane::gain_curve;
using vq::orvane::GainCurveRamp;

template <typename T>
class GainCurveTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GainCurveTest, SampleTypes);

template <typename T>
std::vector<T> indices(std::size_t n)
{
    std::vector<T> index(n);
    for (std::size_t k = 0; k < n; ++k)
        index[k] = T(k);
    return index;
}

/** Envelopes from 1e−3 to 1e6 times the threshold (log-uniform), some exactly at it and just above. */
template <typename T>
std::vector<T> envelopes(std::size_t n, T threshold, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> decades(-3.0, 6.0);
    std::vector<T> e(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        e[k] = static_cast<T>(double(threshold) * std::pow(10.0, decades(generator)));
        if (k % 7 == 0)
            e[k] = threshold;
        if (k % 11 == 0)
            e[k] = std::nextafter(threshold, T(1e30));
    }
    return e;
}

// Against the power in long double of the same base and exponent (formed in T as the scalar
// curve forms them), relative error in units of eps(T): double below 4 + |ln gain| (the rounding
// of y·ln x carries over into e^(y·ln x)), float below 2.5 for |y| ≤ 1 and one more per unit of
// |y| beyond (measured over 4·10^7 samples: 9.3 at |ln gain| = 11.7; 1.94 for ratios from 1/2 up,
// 7.9 for ratios down to 0.1; std::pow: 0.5). At or below the threshold the gain is exactly 1.
// Compression and expansion ratios, held and gliding controls, lengths around the lanes; every
// kernel form gives the same bits.
TYPED_TEST(GainCurveTest, MatchesThePowerInLongDouble)
{
    using T = TypeParam;
    struct Case
    {
        double thresholdFrom, thresholdTo, ratioFrom, ratioTo;
        std::size_t length;
    };
    const Case cases[] = {{0.1, 0.1, 4.0, 4.0, 1024}, {0.0316, 0.0316, 20.0, 20.0, 257}, {0.05, 0.05, 0.1, 0.1, 300},
                          {0.5, 0.5, 0.5, 0.5, 130},  {1e-6, 1e-6, 1.5, 1.5, 3},         {0.1, 0.01, 2.0, 8.0, 1001},
                          {0.01, 0.3, 10.0, 1.0, 64}, {0.2, 0.2, 0.8, 0.25, 99},         {1.0, 1.0, 1.0, 1.0, 17}};
    for (const Case& c : cases)
    {
        std::vector<T> widestForm;
        for (const vq::simd::Form form : vq::test::supported_kernel_forms())
        {
            SCOPED_TRACE("threshold " + std::to_string(c.thresholdFrom) + " → " + std::to_string(c.thresholdTo) +
                         ", ratio " + std::to_string(c.ratioFrom) + " → " + std::to_string(c.ratioTo) + ", " +
                         std::to_string(c.length) + " samples, " + vq::test::form_name(form));
            const vq::test::KernelFormScope inForm(form);
            const T threshold0 = T(c.thresholdFrom), threshold1 = T(c.thresholdTo);
            const T rho0 = T(1) / T(c.ratioFrom), rho1 = T(1) / T(c.ratioTo);
            const std::size_t n = c.length;
            const GainCurveRamp<T> theta{threshold0, (threshold1 - threshold0) / T(n), threshold0 != threshold1};
            const GainCurveRamp<T> rho{rho0, (rho1 - rho0) / T(n), rho0 != rho1};
            const auto e = envelopes<T>(n, threshold0, static_cast<std::uint32_t>(n));
            const auto index = indices<T>(n);
            std::vector<T> gain(n, T(-1));
            gain_curve(e.data(), index.data(), n, theta, rho, gain.data());
            // Every form gives the widest form's bits.
            if (widestForm.empty())
                widestForm = gain;
            else
                ASSERT_EQ(gain, widestForm);
            for (std::size_t k = 0; k < n; ++k)
            {
                const T t = theta.moves ? theta.start + T(k + 1) * theta.step : theta.start;
                const T r = rho.moves ? rho.start + T(k + 1) * rho.step : rho.start;
                if (!(e[k] > t))
                {
                    ASSERT_EQ(gain[k], T(1)) << "sample " << k;
                    continue;
                }
                const long double exact =
                    std::pow(static_cast<long double>(e[k] / t), static_cast<long double>(r - T(1)));
                if (exact > std::numeric_limits<T>::max())
                {
                    ASSERT_EQ(gain[k], std::numeric_limits<T>::infinity()) << "sample " << k;
                    continue;
                }
                if (exact < std::numeric_limits<T>::min())
                    continue; // below the normal range: flushed on the audio thread anyway
                const long double error = std::fabs(static_cast<long double>(gain[k]) - exact);
                const long double y = static_cast<long double>(r - T(1));
                const long double units = std::is_same_v<T, float> ? 2.5L + std::max(0.0L, std::fabs(y) - 1.0L)
                                                                   : 4.0L + std::fabs(std::log(exact));
                const long double bound = units * std::numeric_limits<T>::epsilon() * exact;
                ASSERT_LE(error, bound) << "sample " << k << ": " << gain[k] << " vs " << double(exact);
            }
        }
    }
}

// Past the range of the type the power overflows to infinity or vanishes, as std::pow does.
TYPED_TEST(GainCurveTest, OverflowAndUnderflow)
{
    using T = TypeParam;
    const T big = std::numeric_limits<T>::max() / T(4);
    const std::vector<T> e = {big, big, T(2), T(1e-30)};
    const auto index = indices<T>(4);
    std::vector<T> gain(4);
    // Expansion (ratio 0.01): huge; compression (ratio 100 000): tiny; the last is below the threshold.
    gain_curve(e.data(), index.data(), 2, GainCurveRamp<T>{T(1e-7), T(0), false}, GainCurveRamp<T>{T(100), T(0), false},
               gain.data());
    EXPECT_EQ(gain[0], std::numeric_limits<T>::infinity());
    EXPECT_EQ(gain[1], std::numeric_limits<T>::infinity());
    gain_curve(e.data(), index.data(), 4, GainCurveRamp<T>{T(1e-7), T(0), false},
               GainCurveRamp<T>{T(1e-5), T(0), false}, gain.data());
    EXPECT_EQ(gain[0], T(0));
    EXPECT_GT(gain[2], T(0));
    EXPECT_EQ(gain[3], T(1));
}

// A sample gets the same bits wherever the call that computes it starts or ends (vector lanes
// and the padded last lanes alike), and the call allocates nothing.
TYPED_TEST(GainCurveTest, ResultsDoNotDependOnWhereACallStarts)
{
    using T = TypeParam;
    const std::size_t n = 203;
    const auto e = envelopes<T>(n, T(0.05), 5);
    const auto index = indices<T>(n);
    const GainCurveRamp<T> theta{T(0.05), T(0.0001), true};
    const GainCurveRamp<T> rho{T(0.25), T(0), false};
    std::vector<T> whole(n), pieces(n);
    gain_curve(e.data(), index.data(), n, theta, rho, whole.data());
    const vq::test::AllocationCounter counter;
    for (std::size_t start = 0, length = 1; start < n; start += length, length = length % 9 + 1)
    {
        const std::size_t count = std::min(length, n - start);
        gain_curve(e.data() + start, index.data() + start, count, theta, rho, pieces.data() + start);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(pieces, whole);
}

} // namespace
