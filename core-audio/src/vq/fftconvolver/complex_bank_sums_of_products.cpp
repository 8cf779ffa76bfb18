/*
 * Computes, for each input channel and each filter of a bank, a complex sum of products over split
 * real and imaginary spectra, and reuses each filter's and each input's bins while they are still
 * cached. run walks the vector-aligned bins in tiles of tileBins. Within a tile it loops over
 * filters, then over inputs two at a time so both share each loaded filter vector, then over the
 * tile's bins in steps of two vectors. Each output bin adds up all count partitions in registers
 * and is stored once. Bins past the last two-vector step get one single-vector pass and then
 * scalar code. Every path evaluates a bin with the same operations in the same order, so the
 * result does not depend on which path or pairing took it.
 */
#include "vq/fftconvolver/complex_bank_sums_of_products.h"

#include <algorithm>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::fftconvolver {

namespace {

// Bins per tile: the tiles of a filter's and an input's spectra (re and im, up to a dozen
// partitions each) fit a 32 KiB first-level cache in double precision.
constexpr std::size_t tileBins = 128;

// Kernel handed to simd::run, which instantiates run for a vector form F; every pointer array is
// indexed filter-major for A (f·count+i), input-major for B (c·count+i) and input-major for Y and
// I (c·filters+f).
template <typename T>
struct BankSumsOfProducts
{
    // Read by simd::run rather than here, as the marker that this kernel also has an AVX-512 form.
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, std::size_t inputs, std::size_t filters, std::size_t count,
                                   const T* const* aRe, const T* const* aIm, const T* const* bRe, const T* const* bIm,
                                   const T* const* iRe, const T* const* iIm, T* const* yRe, T* const* yIm,
                                   bool padded, std::size_t first) noexcept
    {
        using Type = vq::simd::FormVector<T, F>;
        // Elements per vector of the chosen form; each step covers two vectors, so two independent
        // accumulator chains run side by side.
        constexpr std::size_t lanes = vq::simd::lane_count<Type>;
        constexpr std::size_t step = 2 * lanes;
        // Padded arrays are rounded up to whole vectors, so the scalar tail is never reached. For
        // example, with 8 lanes n = 300 becomes 304.
        if (padded)
            n = (n + lanes - 1) / lanes * lanes;
        // The tiled loop covers bins up to vectorEnd, the largest multiple of step not above n.
        // With 8 lanes and n = 300 unpadded, vectorEnd is 288: tiles start at 0, 128 and 256, and
        // the last ends at 288.
        const std::size_t vectorEnd = n / step * step;
        for (std::size_t tile = 0; tile < vectorEnd; tile += tileBins)
        {
            // tileBins is a multiple of step for the widths used, and vectorEnd is a multiple of
            // step, so each tile splits into whole steps with no partial step at its end.
            const std::size_t tileEnd = std::min(tile + tileBins, vectorEnd);
            for (std::size_t f = 0; f < filters; ++f)
            {
                // This filter's count partitions sit contiguously from f·count, in both the real
                // and imaginary pointer arrays.
                const T* const* fRe = aRe + f * count;
                const T* const* fIm = aIm + f * count;
                std::size_t c = 0;
                // Two inputs at a time share the loads of the filter's spectra; each of their sums takes
                // the same operations in the same order as alone.
                for (; c + 1 < inputs; c += 2)
                {
                    // xRe/xIm are input c's partitions and zRe/zIm are input c+1's, count pointers
                    // further on.
                    const T* const* xRe = bRe + c * count;
                    const T* const* xIm = bIm + c * count;
                    const T* const* zRe = xRe + count;
                    const T* const* zIm = xIm + count;
                    // Output indices for (c, f) and (c+1, f); the next input's output is exactly
                    // filters slots further on.
                    const std::size_t y = c * filters + f;
                    const std::size_t z = y + filters;
                    for (std::size_t k = tile; k < tileEnd; k += step)
                    {
                        Type re0{}, re1{}, im0{}, im1{}, zr0{}, zr1{}, zi0{}, zi1{};
                        if (iRe != nullptr)
                        {
                            re0 = vq::simd::load_as<Type>(iRe[y] + first + k);
                            re1 = vq::simd::load_as<Type>(iRe[y] + first + k + lanes);
                            im0 = vq::simd::load_as<Type>(iIm[y] + first + k);
                            im1 = vq::simd::load_as<Type>(iIm[y] + first + k + lanes);
                            zr0 = vq::simd::load_as<Type>(iRe[z] + first + k);
                            zr1 = vq::simd::load_as<Type>(iRe[z] + first + k + lanes);
                            zi0 = vq::simd::load_as<Type>(iIm[z] + first + k);
                            zi1 = vq::simd::load_as<Type>(iIm[z] + first + k + lanes);
                        }
                        // Partitions are added in order of i, with the same expressions as the
                        // single-input loop and complex_sum_of_products. That ordering is what
                        // keeps each pair's sums bit-identical to computing them alone.
                        for (std::size_t i = 0; i < count; ++i)
                        {
                            const Type ar0 = vq::simd::load_as<Type>(fRe[i] + first + k),
                                       ar1 = vq::simd::load_as<Type>(fRe[i] + first + k + lanes);
                            const Type ai0 = vq::simd::load_as<Type>(fIm[i] + first + k),
                                       ai1 = vq::simd::load_as<Type>(fIm[i] + first + k + lanes);
                            const Type br0 = vq::simd::load_as<Type>(xRe[i] + first + k),
                                       br1 = vq::simd::load_as<Type>(xRe[i] + first + k + lanes);
                            const Type bi0 = vq::simd::load_as<Type>(xIm[i] + first + k),
                                       bi1 = vq::simd::load_as<Type>(xIm[i] + first + k + lanes);
                            // Complex product (ar + i·ai)(br + i·bi): the real part is ar·br −
                            // ai·bi and the imaginary part is ar·bi + ai·br.
                            re0 += ar0 * br0 - ai0 * bi0;
                            im0 += ar0 * bi0 + ai0 * br0;
                            re1 += ar1 * br1 - ai1 * bi1;
                            im1 += ar1 * bi1 + ai1 * br1;
                            const Type cr0 = vq::simd::load_as<Type>(zRe[i] + first + k),
                                       cr1 = vq::simd::load_as<Type>(zRe[i] + first + k + lanes);
                            const Type ci0 = vq::simd::load_as<Type>(zIm[i] + first + k),
                                       ci1 = vq::simd::load_as<Type>(zIm[i] + first + k + lanes);
                            zr0 += ar0 * cr0 - ai0 * ci0;
                            zi0 += ar0 * ci0 + ai0 * cr0;
                            zr1 += ar1 * cr1 - ai1 * ci1;
                            zi1 += ar1 * ci1 + ai1 * cr1;
                        }
                        // Stores come only after all count terms, so each output bin is written
                        // once per call, whatever count is.
                        vq::simd::store(yRe[y] + first + k, re0);
                        vq::simd::store(yRe[y] + first + k + lanes, re1);
                        vq::simd::store(yIm[y] + first + k, im0);
                        vq::simd::store(yIm[y] + first + k + lanes, im1);
                        vq::simd::store(yRe[z] + first + k, zr0);
                        vq::simd::store(yRe[z] + first + k + lanes, zr1);
                        vq::simd::store(yIm[z] + first + k, zi0);
                        vq::simd::store(yIm[z] + first + k + lanes, zi1);
                    }
                }
                // Picks up the last input when inputs is odd, or every input when there is only
                // one; with inputs = 0 neither loop runs.
                for (; c < inputs; ++c)
                {
                    const T* const* xRe = bRe + c * count;
                    const T* const* xIm = bIm + c * count;
                    const std::size_t y = c * filters + f;
                    for (std::size_t k = tile; k < tileEnd; k += step)
                    {
                        Type re0{}, re1{}, im0{}, im1{};
                        if (iRe != nullptr)
                        {
                            re0 = vq::simd::load_as<Type>(iRe[y] + first + k);
                            re1 = vq::simd::load_as<Type>(iRe[y] + first + k + lanes);
                            im0 = vq::simd::load_as<Type>(iIm[y] + first + k);
                            im1 = vq::simd::load_as<Type>(iIm[y] + first + k + lanes);
                        }
                        for (std::size_t i = 0; i < count; ++i)
                        {
                            const Type ar0 = vq::simd::load_as<Type>(fRe[i] + first + k),
                                       ar1 = vq::simd::load_as<Type>(fRe[i] + first + k + lanes);
                            const Type ai0 = vq::simd::load_as<Type>(fIm[i] + first + k),
                                       ai1 = vq::simd::load_as<Type>(fIm[i] + first + k + lanes);
                            const Type br0 = vq::simd::load_as<Type>(xRe[i] + first + k),
                                       br1 = vq::simd::load_as<Type>(xRe[i] + first + k + lanes);
                            const Type bi0 = vq::simd::load_as<Type>(xIm[i] + first + k),
                                       bi1 = vq::simd::load_as<Type>(xIm[i] + first + k + lanes);
                            re0 += ar0 * br0 - ai0 * bi0;
                            im0 += ar0 * bi0 + ai0 * br0;
                            re1 += ar1 * br1 - ai1 * bi1;
                            im1 += ar1 * bi1 + ai1 * br1;
                        }
                        vq::simd::store(yRe[y] + first + k, re0);
                        vq::simd::store(yRe[y] + first + k + lanes, re1);
                        vq::simd::store(yIm[y] + first + k, im0);
                        vq::simd::store(yIm[y] + first + k + lanes, im1);
                    }
                }
            }
        }
        // A whole vector left (the bins up to the padding's end), then single bins.
        const std::size_t singleEnd = n / lanes * lanes;
        // Because n − vectorEnd is less than step, at most one whole vector lies between vectorEnd
        // and singleEnd. With 8 lanes and n = 300 that is bins 288…295, and this block runs one
        // iteration.
        if (vectorEnd < singleEnd)
            for (std::size_t f = 0; f < filters; ++f)
                for (std::size_t c = 0; c < inputs; ++c)
                {
                    const T* const* fRe = aRe + f * count;
                    const T* const* fIm = aIm + f * count;
                    const T* const* xRe = bRe + c * count;
                    const T* const* xIm = bIm + c * count;
                    const std::size_t y = c * filters + f;
                    // Runs at most once per (f, c); tiling is not needed for so few bins.
                    for (std::size_t k = vectorEnd; k < singleEnd; k += lanes)
                    {
                        Type re{}, im{};
                        if (iRe != nullptr)
                        {
                            re = vq::simd::load_as<Type>(iRe[y] + first + k);
                            im = vq::simd::load_as<Type>(iIm[y] + first + k);
                        }
                        for (std::size_t i = 0; i < count; ++i)
                        {
                            const Type ar = vq::simd::load_as<Type>(fRe[i] + first + k);
                            const Type ai = vq::simd::load_as<Type>(fIm[i] + first + k);
                            const Type br = vq::simd::load_as<Type>(xRe[i] + first + k);
                            const Type bi = vq::simd::load_as<Type>(xIm[i] + first + k);
                            re += ar * br - ai * bi;
                            im += ar * bi + ai * br;
                        }
                        vq::simd::store(yRe[y] + first + k, re);
                        vq::simd::store(yIm[y] + first + k, im);
                    }
                }
        // Scalar bins from singleEnd to n, such as 296…299 in the unpadded 300-bin example. With
        // padded, n is a multiple of lanes here, so the loop body never runs.
        for (std::size_t c = 0; c < inputs; ++c)
            for (std::size_t f = 0; f < filters; ++f)
            {
                const std::size_t y = c * filters + f;
                for (std::size_t k = singleEnd; k < n; ++k)
                {
                    // Unlike the vector paths, this path tests iRe and iIm separately, each read
                    // as a single element at first + k.
                    T re = iRe != nullptr ? iRe[y][first + k] : T(0);
                    T im = iIm != nullptr ? iIm[y][first + k] : T(0);
                    for (std::size_t i = 0; i < count; ++i)
                    {
                        const T* ar = aRe[f * count + i];
                        const T* ai = aIm[f * count + i];
                        const T* br = bRe[c * count + i];
                        const T* bi = bIm[c * count + i];
                        re += ar[first + k] * br[first + k] - ai[first + k] * bi[first + k];
                        im += ar[first + k] * bi[first + k] + ai[first + k] * br[first + k];
                    }
                    yRe[y][first + k] = re;
                    yIm[y][first + k] = im;
                }
            }
    }
};

} // namespace

// Public entry point: hands every argument unchanged to the dispatcher, which picks a vector form
// and calls BankSumsOfProducts::run with it.
template <typename T>
void complex_bank_sums_of_products(std::size_t n, std::size_t inputs, std::size_t filters, std::size_t count,
                                   const T* const* aRe, const T* const* aIm, const T* const* bRe, const T* const* bIm,
                                   const T* const* iRe, const T* const* iIm, T* const* yRe, T* const* yIm,
                                   bool padded, std::size_t first) noexcept
{
    simd::run<BankSumsOfProducts<T>>(n, inputs, filters, count, aRe, aIm, bRe, bIm, iRe, iIm, yRe, yIm, padded,
                                     first);
}

// Explicit instantiations for float and double; no other element type is defined.
template void complex_bank_sums_of_products<float>(std::size_t, std::size_t, std::size_t, std::size_t,
                                                   const float* const*, const float* const*, const float* const*,
                                                   const float* const*, const float* const*, const float* const*,
                                                   float* const*, float* const*, bool, std::size_t) noexcept;
template void complex_bank_sums_of_products<double>(std::size_t, std::size_t, std::size_t, std::size_t,
                                                    const double* const*, const double* const*, const double* const*,
                                                    const double* const*, const double* const*, const double* const*,
                                                    double* const*, double* const*, bool, std::size_t) noexcept;

} // namespace vq::fftconvolver
