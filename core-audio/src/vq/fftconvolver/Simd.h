#pragma once

// The two instruction-set forms of the transform and spectrum kernels.
//
// The library is built for the x86-64 baseline (SSE2). Where the processor
// and the system support AVX, the hot kernels run a second form compiled for
// AVX, chosen per call by avx_kernels_enabled(). Both forms perform the same
// floating-point operations on every value in the same order (no fused
// multiply-add), so they give bit-identical results. Elsewhere (other
// processors, other compilers) only the baseline form exists.

namespace vq::fftconvolver {

/** True when the kernels run their AVX forms; by default wherever AVX is usable. */
bool avx_kernels_enabled() noexcept;

/**
 * Switches to the baseline forms (false) or back to the AVX forms where they
 * are usable (true). Meant for checking that both forms agree; call it only
 * while no transform runs.
 */
void enable_avx_kernels(bool enable) noexcept;

} // namespace vq::fftconvolver

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VQ_FFT_AVX_DISPATCH 1
#define VQ_FFT_TARGET_AVX __attribute__((target("avx")))
#endif

#if defined(__GNUC__) || defined(__clang__)
// Kernel bodies must be inlined into the AVX entry points to be compiled for AVX.
#define VQ_FFT_INLINE inline __attribute__((always_inline))
#else
#define VQ_FFT_INLINE inline
#endif

namespace vq::fftconvolver::simd {

#ifdef VQ_FFT_AVX_DISPATCH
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
#ifdef VQ_FFT_AVX_DISPATCH
    if (avx_kernels_enabled())
    {
        run_avx<Kernel>(args...);
        return;
    }
#endif
    Kernel::run(args...);
}

} // namespace vq::fftconvolver::simd
