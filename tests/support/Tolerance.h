#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace vq::test {

/** |actual − expected| ≤ abs + rel·|expected|, the check every sample comparison uses. */
inline ::testing::AssertionResult isNear(double actual, double expected, double absTolerance, double relTolerance)
{
    const double bound = absTolerance + relTolerance * std::fabs(expected);
    if (std::fabs(actual - expected) <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << actual << " vs expected " << expected << " (difference "
                                         << actual - expected << ", bound " << bound << ")";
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

} // namespace vq::test
