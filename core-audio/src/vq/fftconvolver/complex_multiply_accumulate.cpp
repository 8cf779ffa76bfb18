#include "vq/fftconvolver/complex_multiply_accumulate.h"

#include "vq/simd/Dispatch.h"

namespace vq::fftconvolver {

namespace {

// A plain loop that the compiler vectorises, four or eight bins per step.
// Without restrict it checks for overlapping arrays at run time and then
// goes one bin at a time, so overlapping arrays behave as in the loop below.
template <typename T>
struct MultiplyAccumulate
{
    static VQ_SIMD_INLINE void run(std::size_t n, T* yRe, T* yIm, const T* aRe, const T* aIm, const T* bRe,
                                   const T* bIm) noexcept
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            const T re = aRe[k] * bRe[k] - aIm[k] * bIm[k];
            const T im = aRe[k] * bIm[k] + aIm[k] * bRe[k];
            yRe[k] += re;
            yIm[k] += im;
        }
    }
};

} // namespace

template <typename T>
void complex_multiply_accumulate(std::size_t n, T* yRe, T* yIm, const T* aRe, const T* aIm, const T* bRe,
                                 const T* bIm) noexcept
{
    simd::run<MultiplyAccumulate<T>>(n, yRe, yIm, aRe, aIm, bRe, bIm);
}

template void complex_multiply_accumulate<float>(std::size_t, float*, float*, const float*, const float*, const float*,
                                                 const float*) noexcept;
template void complex_multiply_accumulate<double>(std::size_t, double*, double*, const double*, const double*,
                                                  const double*, const double*) noexcept;

} // namespace vq::fftconvolver
