#pragma once

// The one run-time choice between the instruction-set forms of the library's
// kernels (transforms, spectrum loops, gain curve and its application,
// envelope coefficients and followers, control smoothers, level meters and the
// centre estimate).
//
// The library is built for the x86-64 baseline (SSE2). A kernel is a struct
// whose static `run` (VQ_SIMD_INLINE, plain loops over the lanes of
// vq/simd/Vector.h) simd::run compiles twice: once for the baseline and once
// for AVX, and calls the AVX form where the processor and the system support
// AVX. A kernel whose best vector width differs between the forms declares
// `run` as a template on the Form and picks its lanes from it. A kernel whose
// values each take the same operations whatever the vector width (one bin,
// sample or butterfly per lane, no sums across lanes) may also declare
// `static constexpr bool hasAvx512Form = true`: it is then compiled a third
// time for AVX-512 with 64-byte lanes, and runs so where the processor and
// the system support AVX-512 (F and DQ). Every form performs
// the same floating-point operations on every value in the same order (no
// fused multiply-add: the library is compiled with -ffp-contract=off), so they
// give bit-identical results. Elsewhere (other processors, other compilers)
// only the baseline form exists.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The build carries the AVX and AVX-512 forms next to the baseline ones.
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

/** The instruction set a kernel's form is compiled for: 16-, 32- or 64-byte registers. */
enum class Form
{
    baseline,
    avx,
    avx512
};

/**
 * True when the AVX forms can run: the build carries them, the processor has
 * AVX and the system saves the AVX registers.
 */
bool avx_supported() noexcept;

/**
 * True when the AVX-512 forms can run: the build carries them, the processor
 * has AVX-512 F and DQ and the system saves their registers.
 */
bool avx512_supported() noexcept;

/** The widest form the kernels run: by default the widest supported. Any thread. */
Form kernel_form() noexcept;

/**
 * Lets kernels run no wider form than `widest` (nor one the machine does not
 * support) and returns the form now in force. Meant for checking that the
 * forms agree; call it only while no kernel runs.
 */
Form limit_kernel_form(Form widest) noexcept;

/** True when the kernels run an AVX form (AVX or AVX-512). */
bool avx_kernels_enabled() noexcept;

/**
 * Switches every kernel to its baseline form (false) or back to the widest
 * supported form (true): limit_kernel_form(baseline) or (avx512).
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

/** Whether Kernel has an AVX-512 form. */
template <typename Kernel, typename = void>
struct HasAvx512Form : std::false_type
{};
template <typename Kernel>
struct HasAvx512Form<Kernel, std::enable_if_t<Kernel::hasAvx512Form>> : std::true_type
{};

#ifdef VQ_AVX_DISPATCH
/** The AVX form of a kernel: its body compiled for AVX. */
template <typename Kernel, typename... Args>
__attribute__((target("avx"))) void run_avx(Args... args) noexcept
{
    run_form<Kernel, Form::avx>(args...);
}

/** The AVX-512 form of a kernel that has one. */
template <typename Kernel, typename... Args>
__attribute__((target("avx512f,avx512dq"))) void run_avx512(Args... args) noexcept
{
    Kernel::template run<Form::avx512>(args...);
}
#endif

/** Runs Kernel::run(args…) in the enabled form. Any thread; allocates nothing. */
template <typename Kernel, typename... Args>
void run(Args... args) noexcept
{
#ifdef VQ_AVX_DISPATCH
    const Form form = kernel_form();
    if constexpr (HasAvx512Form<Kernel>::value)
        if (form == Form::avx512)
        {
            run_avx512<Kernel>(args...);
            return;
        }
    if (form != Form::baseline)
    {
        run_avx<Kernel>(args...);
        return;
    }
#endif
    run_form<Kernel, Form::baseline>(args...);
}

} // namespace vq::simd
