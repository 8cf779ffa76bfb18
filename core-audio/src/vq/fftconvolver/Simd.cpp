#include "vq/fftconvolver/Simd.h"

#include <atomic>

namespace vq::fftconvolver {

namespace {

bool avxUsable() noexcept
{
#ifdef VQ_FFT_AVX_DISPATCH
    // Checks the processor and that the system saves the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

std::atomic<bool> avxEnabled{avxUsable()};

} // namespace

bool avx_kernels_enabled() noexcept
{
    return avxEnabled.load(std::memory_order_relaxed);
}

void enable_avx_kernels(bool enable) noexcept
{
    avxEnabled.store(enable && avxUsable(), std::memory_order_relaxed);
}

} // namespace vq::fftconvolver
