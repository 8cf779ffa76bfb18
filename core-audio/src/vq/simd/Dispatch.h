#pragma once

// The one run-time choice between the two instruction-set forms of the
// library's kernels (transforms, spectrum loops, gain curve and its
// application, envelope coefficients and followers, control smoothers, level
// meters and the centre estimate).
//
// The library is built for the x86-64 baseline (SSE2). A kernel is a struct
// whose static `run` (VQ_SIMD_INLINE, plain loops over the lanes of
// vq/simd/Vector.h) simd::run compiles twice: once for the baseline and once
// for AVX, and calls the AVX form where the processor and the system support
// AVX. A kernel whose best vector width differs between the forms declares
// `run` as a template on the Form and picks its lanes from it. Both forms
// perform the same floating-point operations on every value in the same order
// (no fused multiply-add), so they give bit-identical results. Elsewhere
// (other processors, other compilers) only the baseline form exists.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The build carries the AVX forms next to the baseline ones.
#define VQ_AVX_DISPATCH 1
#endif

#if defined(__GNUC__) || defined(__clang__)
// Everything a kernel calls must be inlined into its entry points to be compiled for their form.
#define VQ_SIMD_INLINE inline __attribute__((always_inline))
#else
#define VQ_SIMD_INLINE inline
#endif

#include <type_traits>

namespace vq::simd {

/** The instruction set a kernel's form is compiled for: 16-byte registers, or 32-byte ones. */
enum class Form
{
    baseline,
    avx
};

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

/** Whether Kernel's run is a template on the Form. */
template <typename Kernel, typename = void>
struct TakesForm : std::false_type
{};
template <typename Kernel>
struct TakesForm<Kernel, std::void_t<decltype(&Kernel::template run<Form::baseline>)>> : std::true_type
{};

/** Kernel's body for form F, inlined into the entry point of that form. */
template <typename Kernel, Form F, typename... Args>
VQ_SIMD_INLINE void run_form(Args... args) noexcept
{
    if constexpr (TakesForm<Kernel>::value)
        Kernel::template run<F>(args...);
    else
        Kernel::run(args...);
}

#ifdef VQ_AVX_DISPATCH
/** The AVX form of a kernel: its body compiled for AVX. */
template <typename Kernel, typename... Args>
__attribute__((target("avx"))) void run_avx(Args... args) noexcept
{
    run_form<Kernel, Form::avx>(args...);
}
#endif

/** Runs Kernel::run(args…) in the enabled form. Any thread; allocates nothing. */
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
    run_form<Kernel, Form::baseline>(args...);
}

} // namespace vq::simd
