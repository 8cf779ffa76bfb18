#pragma once

#include <cstddef>

namespace vq::fftconvolver {

/**
 * The product sums of a bank of `filters` filters against one shared input
 * history, over n complex bins held as split arrays: for f = 0 … filters − 1
 *   Y_f = I_f + Σ_{i=0}^{count−1} A_{f·count+i}·B_i,
 * each bin of each Y_f evaluated exactly as complex_sum_of_products does (the
 * same operations in the same order, in T), so the results equal `filters`
 * calls of it bit for bit. The bins are taken in tiles small enough that the
 * tile of every B_i stays in the first-level cache while all filters use it,
 * so the input spectra are read from memory once per bank, not once per
 * filter. Without I (null iRe and iIm) every sum starts at 0; otherwise
 * iRe[f] and iIm[f] are filter f's start values, and Y_f may be I_f. No Y_f
 * may overlap an A or a B. Allocates nothing; safe on the audio thread.
 */
template <typename T>
void complex_bank_sums_of_products(std::size_t n, std::size_t filters, std::size_t count, const T* const* aRe,
                                   const T* const* aIm, const T* const* bRe, const T* const* bIm, const T* const* iRe,
                                   const T* const* iIm, T* const* yRe, T* const* yIm) noexcept;

} // namespace vq::fftconvolver
