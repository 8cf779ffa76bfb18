#pragma once

#include <cstddef>

#include "vq/fftconvolver/RealFft.h"
#include "vq/fftconvolver/SplitComplex.h"

namespace vq::fftconvolver {

/*
 * The two transforms of the partitioned convolvers, between samples and
 * spectra held in T, through the double work area of a RealFft set up for n
 * points.
 *
 * Spectrum format: n/2 + 1 bins holding X[k] = Σ_j x[j]·e^{−2πi·jk/n} for
 * k = 0 … n/2, split into real and imaginary arrays; the imaginary parts of
 * bins 0 and n/2 are 0. In the float instance every product is formed in
 * float and widened, and every transformed value rounded to float, so the
 * results are those of the convolver's arithmetic in T.
 *
 * Both allocate nothing; they use the RealFft's buffer and work table, so two
 * transforms through one RealFft must not overlap.
 */

/**
 * Spectrum of samples[0 … count − 1] (times forwardScale), zero-padded to
 * n = fft.size·stride points, into `spectrum`.
 *
 * With stride 1 the spectrum receives all n/2 + 1 bins. A stride above 1 (a
 * power of two; fft.size ≥ 8) is for a zero-stuffed signal: the samples must
 * be 0 except at every stride-th position from the first. Such a spectrum
 * repeats every fft.size bins, bin k being bin k mod fft.size; it is formed
 * from the nonzero samples alone, and `spectrum` receives one period and bin
 * 0 again after it: fft.size + 1 bins. It equals the full transform's within
 * the transforms' rounding, not bit for bit.
 */
template <typename T>
void forward_transform(RealFft<T>& fft, const T* samples, std::size_t count, SplitComplex<T>& spectrum,
                       std::size_t stride = 1) noexcept;

/**
 * Inverse of a spectrum (re and im arrays of fft.size/2 + 1 bins; the
 * imaginary parts of the first and last bin are not read): leaves
 * (fft.size/2) times the signal in fft.buffer; the caller multiplies by
 * inverseScale.
 */
template <typename T>
void inverse_transform(RealFft<T>& fft, const T* re, const T* im) noexcept;

} // namespace vq::fftconvolver
