#pragma once

#include <string>
#include <vector>

#include "vq/simd/Dispatch.h"

namespace vq::test {

/** The kernel forms this machine runs, widest first. */
inline std::vector<vq::simd::Form> supported_kernel_forms()
{
    std::vector<vq::simd::Form> forms;
    if (vq::simd::avx512_supported())
        forms.push_back(vq::simd::Form::avx512);
    if (vq::simd::avx_supported())
        forms.push_back(vq::simd::Form::avx);
    forms.push_back(vq::simd::Form::baseline);
    return forms;
}

inline std::string form_name(vq::simd::Form form)
{
    switch (form)
    {
    case vq::simd::Form::avx512:
        return "AVX-512";
    case vq::simd::Form::avx:
        return "AVX";
    case vq::simd::Form::baseline:
        break;
    }
    return "baseline";
}

/**
 * Runs the kernels in one form while it lives and in the widest supported
 * form again afterwards. Test thread only, while no kernel runs elsewhere.
 */
class KernelFormScope
{
public:
    explicit KernelFormScope(vq::simd::Form form) { vq::simd::limit_kernel_form(form); }
    ~KernelFormScope() { vq::simd::limit_kernel_form(vq::simd::Form::avx512); }
    KernelFormScope(const KernelFormScope&) = delete;
    KernelFormScope& operator=(const KernelFormScope&) = delete;
};

} // namespace vq::test
