#pragma once

#include <cstddef>

#include "vq/fftconvolver/Buffer.h"

namespace vq::fftconvolver {

/**
 * A spectrum of complex bins held as two aligned arrays, the real parts and
 * the imaginary parts, so that arithmetic on spectra runs several bins per
 * vector instruction. After every resize both arrays hold `size` zeros.
 *
 * Each array is padded to padded_size() bins, a whole number of `granule`
 * (one 64-byte vector), with zeros beyond size(): a kernel may run whole
 * vectors over a spectrum whose bin count is no multiple of the vector width
 * (a partition of N taps has N + 1 bins) instead of finishing bin by bin.
 * Nothing but such kernels writes the padding, and they write the sums of
 * products of zeros there.
 *
 * resize allocates when the length changes (set-up only); zero may run on
 * the audio thread.
 */
template <typename T>
class SplitComplex
{
public:
    SplitComplex() noexcept = default;
    ~SplitComplex();
    SplitComplex(SplitComplex&& other) noexcept;
    SplitComplex& operator=(SplitComplex&& other) noexcept;
    SplitComplex(const SplitComplex&) = delete;
    SplitComplex& operator=(const SplitComplex&) = delete;

    /** Bins per 64-byte vector of T: the padding's unit. */
    static constexpr std::size_t granule = 64 / sizeof(T);
    /** n rounded up to a whole number of granules. */
    static constexpr std::size_t padded(std::size_t n) noexcept { return (n + granule - 1) / granule * granule; }

    /** n zero bins; each array is replaced only when its length changes. resize(0) releases both. */
    void resize(std::size_t n);

    /** Sets every bin to zero. */
    void zero() noexcept;

    /** Frees both arrays; size() is 0 afterwards. */
    void release() noexcept;

    /** Number of complex bins. */
    std::size_t size() const noexcept { return bins; }
    /** Bins each array holds: size() rounded up to a whole number of granules, zeros beyond size(). */
    std::size_t padded_size() const noexcept { return real.size(); }
    T* re() noexcept { return real.data(); }
    const T* re() const noexcept { return real.data(); }
    T* im() noexcept { return imag.data(); }
    const T* im() const noexcept { return imag.data(); }

private:
    std::size_t bins = 0;
    Buffer<T> real;
    Buffer<T> imag;
};

} // namespace vq::fftconvolver
