#include "vq/fftconvolver/complex_sum_of_products.h"

#include <cstring>

#include "vq/fftconvolver/Simd.h"

// The 32-byte vectors below never cross a call boundary (everything is
// inlined into the kernel entry points), so the ABI note GCC gives for them
// does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vq::fftconvolver {

namespace {

// Vectors of 32 bytes (GCC and Clang vector extensions): one register in the
// AVX form, two in the baseline form. Each lane rounds exactly as the scalar
// formula, with no fused multiply-add, so both forms give the same bits.
using float8 = float __attribute__((vector_size(32)));
using double4 = double __attribute__((vector_size(32)));

template <typename T>
struct VectorType;
template <>
struct VectorType<float>
{
    using Type = float8;
};
template <>
struct VectorType<double>
{
    using Type = double4;
};

template <typename T>
struct Vector
{
    using Type = typename VectorType<T>::Type;
    static constexpr std::size_t lanes = 32 / sizeof(T);

    static VQ_FFT_INLINE Type load(const T* p)
    {
        Type v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static VQ_FFT_INLINE void store(T* p, Type v) { std::memcpy(p, &v, sizeof v); }
};

template <typename T>
struct SumOfProducts
{
    static VQ_FFT_INLINE void run(std::size_t n, std::size_t count, const T* const* aRe, const T* const* aIm,
                                  const T* const* bRe, const T* const* bIm, const T* iRe, const T* iIm, T* yRe,
                                  T* yIm) noexcept
    {
        using V = Vector<T>;
        using Type = typename V::Type;
        constexpr std::size_t step = 2 * V::lanes;
        std::size_t k = 0;
        for (; k + step <= n; k += step)
        {
            Type re0{}, re1{}, im0{}, im1{};
            if (iRe != nullptr)
            {
                re0 = V::load(iRe + k);
                re1 = V::load(iRe + k + V::lanes);
                im0 = V::load(iIm + k);
                im1 = V::load(iIm + k + V::lanes);
            }
            for (std::size_t i = 0; i < count; ++i)
            {
                const Type ar0 = V::load(aRe[i] + k), ar1 = V::load(aRe[i] + k + V::lanes);
                const Type ai0 = V::load(aIm[i] + k), ai1 = V::load(aIm[i] + k + V::lanes);
                const Type br0 = V::load(bRe[i] + k), br1 = V::load(bRe[i] + k + V::lanes);
                const Type bi0 = V::load(bIm[i] + k), bi1 = V::load(bIm[i] + k + V::lanes);
                re0 += ar0 * br0 - ai0 * bi0;
                im0 += ar0 * bi0 + ai0 * br0;
                re1 += ar1 * br1 - ai1 * bi1;
                im1 += ar1 * bi1 + ai1 * br1;
            }
            V::store(yRe + k, re0);
            V::store(yRe + k + V::lanes, re1);
            V::store(yIm + k, im0);
            V::store(yIm + k + V::lanes, im1);
        }
        for (; k < n; ++k)
        {
            T re = iRe != nullptr ? iRe[k] : T(0);
            T im = iIm != nullptr ? iIm[k] : T(0);
            for (std::size_t i = 0; i < count; ++i)
            {
                re += aRe[i][k] * bRe[i][k] - aIm[i][k] * bIm[i][k];
                im += aRe[i][k] * bIm[i][k] + aIm[i][k] * bRe[i][k];
            }
            yRe[k] = re;
            yIm[k] = im;
        }
    }
};

} // namespace

template <typename T>
void complex_sum_of_products(std::size_t n, std::size_t count, const T* const* aRe, const T* const* aIm,
                             const T* const* bRe, const T* const* bIm, const T* iRe, const T* iIm, T* yRe,
                             T* yIm) noexcept
{
    simd::run<SumOfProducts<T>>(n, count, aRe, aIm, bRe, bIm, iRe, iIm, yRe, yIm);
}

template void complex_sum_of_products<float>(std::size_t, std::size_t, const float* const*, const float* const*,
                                             const float* const*, const float* const*, const float*, const float*,
                                             float*, float*) noexcept;
template void complex_sum_of_products<double>(std::size_t, std::size_t, const double* const*, const double* const*,
                                              const double* const*, const double* const*, const double*, const double*,
                                              double*, double*) noexcept;

} // namespace vq::fftconvolver
