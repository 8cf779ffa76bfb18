// Test entry point: flush-to-zero and denormals-are-zero on, as hosts run plug-ins.
#include <gtest/gtest.h>

#include "vq/ScopedNoDenormals.h"

int main(int argc, char** argv)
{
    const vq::ScopedNoDenormals noDenormals;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
