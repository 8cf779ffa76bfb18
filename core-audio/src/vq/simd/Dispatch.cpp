#include "vq/simd/Dispatch.h"

#include <atomic>

namespace vq::simd {

bool avx_supported() noexcept
{
#ifdef VQ_AVX_DISPATCH
    // Checks the processor and that the system saves the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

namespace {

std::atomic<bool> avxEnabled{avx_supported()};

} // namespace

bool avx_kernels_enabled() noexcept
{
    return avxEnabled.load(std::memory_order_relaxed);
}

void enable_avx_kernels(bool enable) noexcept
{
    avxEnabled.store(enable && avx_supported(), std::memory_order_relaxed);
}

} // namespace vq::simd
