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

bool avx512_supported() noexcept
{
#ifdef VQ_AVX_DISPATCH
    // As for AVX: the processor's features and the system's saving of the 64-byte registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
#else
    return false;
#endif
}

namespace {

Form widest_supported() noexcept
{
    if (avx512_supported())
        return Form::avx512;
    return avx_supported() ? Form::avx : Form::baseline;
}

std::atomic<Form> form{widest_supported()};

} // namespace

Form kernel_form() noexcept
{
    return form.load(std::memory_order_relaxed);
}

Form limit_kernel_form(Form widest) noexcept
{
    const Form supported = widest_supported();
    const Form chosen = static_cast<int>(widest) < static_cast<int>(supported) ? widest : supported;
    form.store(chosen, std::memory_order_relaxed);
    return chosen;
}

bool avx_kernels_enabled() noexcept
{
    return kernel_form() != Form::baseline;
}

void enable_avx_kernels(bool enable) noexcept
{
    limit_kernel_form(enable ? Form::avx512 : Form::baseline);
}

} // namespace vq::simd
