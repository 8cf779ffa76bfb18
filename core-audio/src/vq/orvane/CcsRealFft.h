#pragma once

#include <cstddef>
#include <cstdint>

#include "vq/fftconvolver/RealFft.h"

namespace vq::orvane {

/**
 * Real FFT of N = 2^order samples whose spectrum is in CCS layout: the
 * N/2 + 1 bins k = 0 … N/2 as (real, imaginary) pairs, N + 2 values, the
 * imaginary parts of bin 0 and bin N/2 zero. Both directions are scaled by
 * 1/√N, so that inverse(forward(x)) = x:
 *
 *   X[k] = (1/√N)·Σ_j x[j]·e^{−2πi·jk/N},
 *   x[j] = (1/√N)·Σ_{k=0}^{N−1} X[k]·e^{+2πi·jk/N}  (bins above N/2 by symmetry).
 *
 * A thin layer over vq::fftconvolver::RealFft, which computes in double
 * whatever T: samples and bins pass through its double work buffer, so a
 * float transform differs from a single-precision one only by rounding.
 *
 * setup allocates; forward and inverse allocate nothing. One transform at a
 * time per object (the work area is shared), on the thread that owns it.
 */
template <typename T>
class CcsRealFft
{
public:
    /**
     * Prepares transforms of N = 2^order samples. Returns false, changing
     * nothing, for an order outside 1 … 30. Allocates.
     */
    bool setup(std::uint32_t order);

    /** N, the number of samples per transform (0 before setup). */
    std::size_t size() const { return transform.size; }

    /** `spectrum` (N + 2 values) := the transform of `samples` (N values). */
    void forward(const T* samples, T* spectrum) noexcept;

    /**
     * `samples` (N values) := the inverse transform of `spectrum` (N + 2
     * values); the imaginary parts of bins 0 and N/2 are not read.
     */
    void inverse(const T* spectrum, T* samples) noexcept;

private:
    fftconvolver::RealFft<double> transform;
    double forwardScale = 0.0;
    double inverseScale = 0.0;
};

} // namespace vq::orvane
