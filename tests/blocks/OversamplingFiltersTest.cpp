#include <cmath>
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "support/Tolerance.h"
#include "vq/orvane/OversamplingFilters.h"

namespace {

using vq::orvane::oversampling_filter;

constexpr double pi = 3.141592653589793238462643383279502884;

/**
 * Zero-phase amplitude of symmetric taps at f, given in units of the host
 * Nyquist frequency, for a filter running at factor × host rate: the DTFT
 * about the centre tap, evaluated directly in double.
 */
double amplitude(const vq::filter::crossover::FilterView<float>& filter, std::uint32_t factor, double f)
{
    const double centre = (filter.length - 1) / 2.0;
    double sum = 0.0;
    for (std::uint32_t k = 0; k < filter.length; ++k)
        sum += static_cast<double>(filter.taps[k]) * std::cos(pi * f / factor * (k - centre));
    return sum;
}

double decibels(double gain)
{
    return 20.0 * std::log10(std::fabs(gain));
}

struct Table
{
    std::uint32_t factor;
    std::uint32_t length;
};

const Table tables[] = {{2, 129}, {4, 257}};

TEST(OversamplingFilters, ShapeAndDcGain)
{
    for (const Table& table : tables)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << table.factor);
        const auto filter = oversampling_filter(table.factor);
        ASSERT_NE(filter.taps, nullptr);
        EXPECT_EQ(filter.length, table.length);
        EXPECT_EQ(filter.delay, (table.length - 1) / 2);
        double sum = 0.0;
        for (std::uint32_t k = 0; k < filter.length; ++k)
        {
            EXPECT_EQ(filter.taps[k], filter.taps[filter.length - 1 - k]) << "tap " << k;
            sum += filter.taps[k];
        }
        EXPECT_TRUE(vq::test::isNear(sum, 1.0, 3e-6, 0.0));
    }
    for (const std::uint32_t factor : {0u, 1u, 3u, 8u})
    {
        const auto filter = oversampling_filter(factor);
        EXPECT_EQ(filter.taps, nullptr);
        EXPECT_EQ(filter.length, 0u);
        EXPECT_EQ(filter.delay, 0u);
    }
}

// Every band of the mask on a grid of 1/2000 of the host Nyquist frequency.
TEST(OversamplingFilters, ResponseStaysInsideTheMask)
{
    constexpr double step = 0.0005;
    for (const Table& table : tables)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << table.factor);
        const auto filter = oversampling_filter(table.factor);
        for (double f = 0.0; f <= 0.9 + 1e-12; f += step)
            ASSERT_TRUE(vq::test::isNear(amplitude(filter, table.factor, f), 1.0, 1.3e-5, 0.0)) << "at " << f;
        struct Stopband
        {
            double start;
            double limitDb;
        };
        for (const Stopband band : {Stopband{1.06, -40.0}, Stopband{1.14, -50.0}})
            for (double f = band.start; f <= table.factor; f += step)
                ASSERT_LT(decibels(amplitude(filter, table.factor, f)), band.limitDb) << "at " << f;
    }
}

// The transition band. The Nyquist point is held; the neighbouring points are
// what 129/257 taps allow together with the passband flatness and the −40 dB
// at 1.06: a little earlier droop at 0.95–0.96 and a steeper edge after the
// Nyquist frequency than the nominal −3 dB at 1.01 and −6 dB at 1.02.
TEST(OversamplingFilters, TransitionBand)
{
    struct Point
    {
        double f;
        double nominalDb;
        double toleranceDb;
    };
    const Point points[] = {
        {0.95, -0.01, 0.05}, {0.96, -0.1, 0.05}, {1.0, -2.2, 0.01}, {1.01, -3.0, 1.0}, {1.02, -6.0, 0.5},
    };
    for (const Table& table : tables)
    {
        const auto filter = oversampling_filter(table.factor);
        for (const Point& point : points)
            EXPECT_TRUE(vq::test::isNear(decibels(amplitude(filter, table.factor, point.f)), point.nominalDb,
                                         point.toleranceDb, 0.0))
                << "factor " << table.factor << " at " << point.f;
    }
}

} // namespace
