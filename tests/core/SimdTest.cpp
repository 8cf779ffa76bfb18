#include <gtest/gtest.h>

#include "vq/simd/Dispatch.h"

namespace {

// The bit-identity tests of the kernel families compare the two forms by
// flipping this switch; they prove nothing if it does not select the
// baseline form or does not come back.
TEST(KernelFormSwitch, SelectsTheBaselineFormAndRestoresTheDefault)
{
    const bool supported = vq::simd::avx_supported();
    EXPECT_EQ(vq::simd::avx_kernels_enabled(), supported); // the default
    vq::simd::enable_avx_kernels(false);
    EXPECT_FALSE(vq::simd::avx_kernels_enabled());
    vq::simd::enable_avx_kernels(true);
    EXPECT_EQ(vq::simd::avx_kernels_enabled(), supported);
}

} // namespace
