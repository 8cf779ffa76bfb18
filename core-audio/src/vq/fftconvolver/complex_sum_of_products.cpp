/*
 * Computes one complex sum of products, Y = I + Σ A_i·B_i, over split real and imaginary arrays.
 * Each bin's running sum stays in registers across all count terms, so Y is written once per bin.
 * run takes bins two vectors at a time, then at most one single vector, then one bin at a time.
 * Each path adds the terms in order of i with the same operations.
 */
#include "vq/fftconvolver/complex_sum_of_products.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::fftconvolver {

namespace {

// Kernel given to simd::run, which instantiates run for a vector form F; aRe[i] and bRe[i] are the
// i-th term's arrays.
template <typename T>
struct SumOfProducts
{
    // Read by simd::run, not here, as the marker that an AVX-512 form of this kernel exists.
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, std::size_t count, const T* const* aRe, const T* const* aIm,
                                   const T* const* bRe, const T* const* bIm, const T* iRe, const T* iIm, T* yRe, T* yIm,
                                   bool padded) noexcept
    {
        using Type = vq::simd::FormVector<T, F>;
        constexpr std::size_t lanes = vq::simd::lane_count<Type>;
        constexpr std::size_t step = 2 * lanes;
        // Rounds n up to whole vectors of this form. With 4 lanes, n = 10 becomes 12: one
        // two-vector step covers bins 0…7 and one vector covers 8…11, so no scalar bins remain.
        if (padded)
            n = (n + lanes - 1) / lanes * lanes;
        std::size_t k = 0;
        // Two vectors per step give two independent accumulator chains; the loop stops once fewer
        // than step bins remain.
        for (; k + step <= n; k += step)
        {
            Type re0{}, re1{}, im0{}, im1{};
            if (iRe != nullptr)
            {
                re0 = vq::simd::load_as<Type>(iRe + k);
                re1 = vq::simd::load_as<Type>(iRe + k + lanes);
                im0 = vq::simd::load_as<Type>(iIm + k);
                im1 = vq::simd::load_as<Type>(iIm + k + lanes);
            }
            for (std::size_t i = 0; i < count; ++i)
            {
                const Type ar0 = vq::simd::load_as<Type>(aRe[i] + k), ar1 = vq::simd::load_as<Type>(aRe[i] + k + lanes);
                const Type ai0 = vq::simd::load_as<Type>(aIm[i] + k), ai1 = vq::simd::load_as<Type>(aIm[i] + k + lanes);
                const Type br0 = vq::simd::load_as<Type>(bRe[i] + k), br1 = vq::simd::load_as<Type>(bRe[i] + k + lanes);
                const Type bi0 = vq::simd::load_as<Type>(bIm[i] + k), bi1 = vq::simd::load_as<Type>(bIm[i] + k + lanes);
                re0 += ar0 * br0 - ai0 * bi0;
                im0 += ar0 * bi0 + ai0 * br0;
                re1 += ar1 * br1 - ai1 * bi1;
                im1 += ar1 * bi1 + ai1 * br1;
            }
            // These stores are the only writes to Y's bins k…k+step, made after all count terms
            // are added.
            vq::simd::store(yRe + k, re0);
            vq::simd::store(yRe + k + lanes, re1);
            vq::simd::store(yIm + k, im0);
            vq::simd::store(yIm + k + lanes, im1);
        }
        // A whole vector left (the bins up to the padding's end), then single bins.
        for (; k + lanes <= n; k += lanes)
        {
            // At most one iteration: fewer than step bins remained, so at most one whole vector
            // fits.
            Type re{}, im{};
            if (iRe != nullptr)
            {
                re = vq::simd::load_as<Type>(iRe + k);
                im = vq::simd::load_as<Type>(iIm + k);
            }
            for (std::size_t i = 0; i < count; ++i)
            {
                const Type ar = vq::simd::load_as<Type>(aRe[i] + k), ai = vq::simd::load_as<Type>(aIm[i] + k);
                const Type br = vq::simd::load_as<Type>(bRe[i] + k), bi = vq::simd::load_as<Type>(bIm[i] + k);
                re += ar * br - ai * bi;
                im += ar * bi + ai * br;
            }
            vq::simd::store(yRe + k, re);
            vq::simd::store(yIm + k, im);
        }
        // Leftover bins one at a time; unpadded n = 10 with 8 lanes leaves bins 8 and 9 here.
        for (; k < n; ++k)
        {
            // iRe and iIm are tested separately here; a null start gives a zero sum.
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
                             const T* const* bRe, const T* const* bIm, const T* iRe, const T* iIm, T* yRe, T* yIm,
                             bool padded) noexcept
{
    simd::run<SumOfProducts<T>>(n, count, aRe, aIm, bRe, bIm, iRe, iIm, yRe, yIm, padded);
}

template void complex_sum_of_products<float>(std::size_t, std::size_t, const float* const*, const float* const*,
                                             const float* const*, const float* const*, const float*, const float*,
                                             float*, float*, bool) noexcept;
template void complex_sum_of_products<double>(std::size_t, std::size_t, const double* const*, const double* const*,
                                              const double* const*, const double* const*, const double*, const double*,
                                              double*, double*, bool) noexcept;

} // namespace vq::fftconvolver
