#pragma once

#include <cstddef>

#include "vq/fftconvolver/Buffer.h"

namespace vq::fftconvolver {

/**
 * A spectrum of complex bins held as two aligned arrays, the real parts and
 * the imaginary parts, so that arithmetic on spectra runs several bins per
 * vector instruction. After every resize both arrays hold `size` zeros.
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

    /** n zero bins; each array is replaced only when its length changes. resize(0) releases both. */
    void resize(std::size_t n);

    /** Sets every bin to zero. */
    void zero() noexcept;

    /** Frees both arrays; size() is 0 afterwards. */
    void release() noexcept;

    /** Number of complex bins. */
    std::size_t size() const noexcept { return bins; }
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
