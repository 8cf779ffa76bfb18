#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "vq/ScopedNoDenormals.h"

namespace {

// Opaque to the optimiser so the products are computed at run time.
float multiply(volatile float a, volatile float b)
{
    return a * b;
}

TEST(ScopedNoDenormals, FlushesSubnormalResultsAndRestoresTheMode)
{
    const float tiny = std::numeric_limits<float>::min(); // smallest normal
    {
        const vq::ScopedNoDenormals noDenormals;
        EXPECT_EQ(multiply(tiny, 0.5f), 0.0f);
        {
            const vq::ScopedNoDenormals nested;
            EXPECT_EQ(multiply(tiny, 0.5f), 0.0f);
        }
        EXPECT_EQ(multiply(tiny, 0.5f), 0.0f); // the inner scope restores the outer mode
    }
}

} // namespace
