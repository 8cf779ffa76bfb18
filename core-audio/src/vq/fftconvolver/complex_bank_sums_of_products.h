#pragma once

#include <cstddef>

namespace vq::fftconvolver {

/**
 * The product sums of a bank of `filters` filters against `inputs` input
 * histories (the channels of one signal), over n complex bins held as split
 * arrays: for c = 0 … inputs − 1 and f = 0 … filters − 1
 *   Y_{c·filters+f} = I_{c·filters+f} + Σ_{i=0}^{count−1} A_{f·count+i}·B_{c·count+i},
 * each bin of each Y evaluated exactly as complex_sum_of_products does (the
 * same operations in the same order, in T), so the results equal one call of
 * it per input and filter bit for bit. The bins are taken in tiles small
 * enough that a filter's tile stays in the first-level cache while every
 * input uses it and an input's tile while every filter uses it, so each
 * spectrum is read from memory once per call, not once per input or filter.
 * Without I (null iRe and iIm) every sum starts at 0; otherwise iRe and iIm
 * hold the start values, and a Y may be its own I. No Y may overlap an A or a
 * B. Allocates nothing; safe on the audio thread.
 * With `padded`, every array holds n rounded up to whole 64-byte vectors (SplitComplex's padding,
 * zeros in A and B there): the kernel then takes whole vectors of its own width past n, where it writes
 * sums of products of the padding, instead of finishing bin by bin.
 * Every array is read and written from bin `first` on (a multiple of 16), so that one set of
 * pointers serves a spectrum's bins in slices.
 */
template <typename T>
void complex_bank_sums_of_products(std::size_t n, std::size_t inputs, std::size_t filters, std::size_t count,
                                   const T* const* aRe, const T* const* aIm, const T* const* bRe, const T* const* bIm,
                                   const T* const* iRe, const T* const* iIm, T* const* yRe, T* const* yIm,
                                   bool padded = false, std::size_t first = 0) noexcept;

} // namespace vq::fftconvolver
