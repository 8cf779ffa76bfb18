#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace vq::test {

/** A sample comparison's bound: |actual − expected| ≤ absolute + relative·|expected|. */
struct Tolerance
{
    double absolute = 0.0;
    double relative = 0.0;

    /** Both parts times `factor`, for a comparison whose error sources are fewer (or more). */
    Tolerance scaled(double factor) const { return {absolute * factor, relative * factor}; }
};

/** Bound of a convolution through spectra against a direct sum, inputs within ±1: the spectra's rounding is of the
    order eps(T)·‖h‖₂, so the absolute part is `absoluteScale`·eps(T)·‖h‖₂ and the relative part
    `relativeScale`·eps(T). A misplaced or lost partition errs by the order of ‖h‖₂ and stays far outside it. */
template <typename T>
Tolerance convolutionTolerance(const std::vector<T>& taps, double absoluteScale, double relativeScale)
{
    long double energy = 0;
    for (const T h : taps)
        energy += static_cast<long double>(h) * h;
    const double eps = std::numeric_limits<T>::epsilon();
    return {absoluteScale * eps * std::sqrt(static_cast<double>(energy)), relativeScale * eps};
}

/** Bound of an engine's stream in T against the same stream cut differently, or against a formula evaluated in
    double: the engine's float rounding (a few eps over the band split and the gain stages), double's far below. */
template <typename T>
Tolerance engineSampleTolerance()
{
    return std::is_same<T, float>::value ? Tolerance{2e-6, 1e-5} : Tolerance{1e-12, 1e-5};
}

/** |actual − expected| ≤ abs + rel·|expected|, the check every sample comparison uses. */
inline ::testing::AssertionResult isNear(double actual, double expected, double absTolerance, double relTolerance)
{
    const double bound = absTolerance + relTolerance * std::fabs(expected);
    if (std::fabs(actual - expected) <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << actual << " vs expected " << expected << " (difference "
                                         << actual - expected << ", bound " << bound << ")";
}

inline ::testing::AssertionResult isNear(double actual, double expected, const Tolerance& tolerance)
{
    return isNear(actual, expected, tolerance.absolute, tolerance.relative);
}

/** Compares two sequences sample by sample; reports the first mismatch with its index. */
template <typename A, typename B>
::testing::AssertionResult allNear(const A& actual, const B& expected, double absTolerance, double relTolerance)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ: " << actual.size() << " vs " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        auto result =
            isNear(static_cast<double>(actual[i]), static_cast<double>(expected[i]), absTolerance, relTolerance);
        if (!result)
            return result << " at index " << i;
    }
    return ::testing::AssertionSuccess();
}

template <typename A, typename B>
::testing::AssertionResult allNear(const A& actual, const B& expected, const Tolerance& tolerance)
{
    return allNear(actual, expected, tolerance.absolute, tolerance.relative);
}

} // namespace vq::test
