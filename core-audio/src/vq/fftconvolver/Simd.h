#pragma once

// Runs the transform and spectrum kernels in the instruction-set form that
// vq::avx_kernels_enabled() selects (see vq/Simd.h).

#include "vq/Simd.h"

#ifdef VQ_AVX_DISPATCH
#define VQ_FFT_TARGET_AVX __attribute__((target("avx")))
#endif

#if defined(__GNUC__) || defined(__clang__)
// Kernel bodies must be inlined into the AVX entry points to be compiled for AVX.
#define VQ_FFT_INLINE inline __attribute__((always_inline))
#else
#define VQ_FFT_INLINE inline
#endif

namespace vq::fftconvolver::simd {

#ifdef VQ_AVX_DISPATCH
template <typename Kernel, typename... Args>
VQ_FFT_TARGET_AVX void run_avx(Args... args) noexcept
{
    Kernel::run(args...);
}
#endif

/**
 * Runs Kernel::run (a VQ_FFT_INLINE static function of plain loops, which
 * the compiler vectorises for each form) in the enabled form.
 */
template <typename Kernel, typename... Args>
void run(Args... args) noexcept
{
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled())
    {
        run_avx<Kernel>(args...);
        return;
    }
#endif
    Kernel::run(args...);
}

} // namespace vq::fftconvolver::simd
