#pragma once

#include <cstddef>

namespace vq::fftconvolver {

/**
 * Y += A·B over n complex bins held as split arrays:
 *   yRe[k] += aRe[k]·bRe[k] − aIm[k]·bIm[k]
 *   yIm[k] += aRe[k]·bIm[k] + aIm[k]·bRe[k]
 * evaluated in T. Allocates nothing; safe on the audio thread.
 */
template <typename T>
void complex_multiply_accumulate(std::size_t n, T* yRe, T* yIm, const T* aRe, const T* aIm, const T* bRe,
                                 const T* bIm) noexcept;

} // namespace vq::fftconvolver
