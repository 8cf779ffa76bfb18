#pragma once

// The run-time choice between the two instruction-set forms of the library's
// hot kernels (the transforms, the spectrum loops and the centre estimate).
//
// The library is built for the x86-64 baseline (SSE2). Where the processor
// and the system support AVX, those kernels run a second form compiled for
// AVX, chosen per call by avx_kernels_enabled(). Both forms perform the same
// floating-point operations on every value in the same order (no fused
// multiply-add), so they give bit-identical results. Elsewhere (other
// processors, other compilers) only the baseline form exists.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The build carries the AVX forms next to the baseline ones.
#define VQ_AVX_DISPATCH 1
#endif

namespace vq {

/**
 * True when the AVX forms can run: the build carries them, the processor has
 * AVX and the system saves the AVX registers.
 */
bool avx_supported() noexcept;

/** True when the kernels run their AVX forms; by default wherever avx_supported(). */
bool avx_kernels_enabled() noexcept;

/**
 * Switches every kernel to its baseline form (false) or back to its AVX form
 * where AVX is supported (true). Meant for checking that both forms agree;
 * call it only while no kernel runs.
 */
void enable_avx_kernels(bool enable) noexcept;

} // namespace vq
