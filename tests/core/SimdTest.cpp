#include <gtest/gtest.h>

#include "vq/simd/Dispatch.h"

namespace {

// The bit-identity tests of the kernel families compare the forms by
// limiting the widest one; they prove nothing if the limit does not select
// the form asked for (where supported) or does not come back.
TEST(KernelFormSwitch, SelectsEachSupportedFormAndRestoresTheDefault)
{
    using vq::simd::Form;
    const bool avx = vq::simd::avx_supported();
    const bool avx512 = vq::simd::avx512_supported();
    EXPECT_TRUE(avx || !avx512);
    const Form widest = avx512 ? Form::avx512 : (avx ? Form::avx : Form::baseline);
    EXPECT_EQ(vq::simd::kernel_form(), widest); // the default
    EXPECT_EQ(vq::simd::limit_kernel_form(Form::avx), avx ? Form::avx : Form::baseline);
    EXPECT_EQ(vq::simd::kernel_form(), avx ? Form::avx : Form::baseline);
    EXPECT_EQ(vq::simd::avx_kernels_enabled(), avx);
    vq::simd::enable_avx_kernels(false);
    EXPECT_EQ(vq::simd::kernel_form(), Form::baseline);
    EXPECT_FALSE(vq::simd::avx_kernels_enabled());
    vq::simd::enable_avx_kernels(true);
    EXPECT_EQ(vq::simd::kernel_form(), widest);
    EXPECT_EQ(vq::simd::avx_kernels_enabled(), avx);
}

} // namespace
