#pragma once

#include <cstddef>

namespace vq::fftconvolver {

/**
 * Y = I + Σ_{i=0}^{count−1} A_i·B_i over n complex bins held as split arrays,
 * the terms added in order of i:
 *   yRe[k] = (((iRe[k] + (aRe_0·bRe_0 − aIm_0·bIm_0)) + (aRe_1·bRe_1 − …)) …
 *   yIm[k] likewise with aRe·bIm + aIm·bRe,
 * evaluated in T, so the result equals count calls of
 * complex_multiply_accumulate on a copy of I bit for bit. Without I (null
 * iRe and iIm) the sum starts at 0. The partial sums stay in registers: each
 * bin of Y is written once, however many terms there are. Y may be I; it must
 * not overlap any A_i or B_i. Allocates nothing; safe on the audio thread.
 * With `padded`, every array holds n rounded up to whole 64-byte vectors (SplitComplex's padding,
 * zeros in A and B there): the kernel then takes whole vectors of its own width past n, where it writes
 * sums of products of the padding, instead of finishing bin by bin.
 */
template <typename T>
void complex_sum_of_products(std::size_t n, std::size_t count, const T* const* aRe, const T* const* aIm,
                             const T* const* bRe, const T* const* bIm, const T* iRe, const T* iIm, T* yRe, T* yIm,
                             bool padded = false) noexcept;

} // namespace vq::fftconvolver
