#include "vq/fftconvolver/SpectrumTransform.h"

#include <algorithm>

#include "vq/simd/Dispatch.h"

namespace vq::fftconvolver {

namespace {

// Plain loops that the compiler vectorises (simd::run).

// w[j] = samples[j·stride]·scale, the product formed in T.
template <typename T>
struct LoadSamples
{
    static VQ_SIMD_INLINE void run(double* w, const T* samples, std::size_t stride, std::size_t count, T scale) noexcept
    {
        if (stride == 1)
            for (std::size_t j = 0; j < count; ++j)
                w[j] = static_cast<double>(samples[j] * scale);
        else
            for (std::size_t j = 0; j < count; ++j)
                w[j] = static_cast<double>(samples[j * stride] * scale);
    }
};

// The packing's (Re, −Im) pairs of bins 0 … half − 1 into split arrays of T.
template <typename T>
struct UnpackSpectrum
{
    static VQ_SIMD_INLINE void run(const double* w, T* re, T* im, std::size_t half) noexcept
    {
        for (std::size_t k = 0; k < half; ++k)
        {
            re[k] = static_cast<T>(w[2 * k]);
            im[k] = -static_cast<T>(w[2 * k + 1]);
        }
    }
};

// The inverse of UnpackSpectrum.
template <typename T>
struct PackSpectrum
{
    static VQ_SIMD_INLINE void run(double* w, const T* re, const T* im, std::size_t half) noexcept
    {
        for (std::size_t k = 0; k < half; ++k)
        {
            w[2 * k] = static_cast<double>(re[k]);
            w[2 * k + 1] = -static_cast<double>(im[k]);
        }
    }
};

// Sizes whose work array (n doubles) fits a 32 KiB first-level cache take the fused entry points
// of RealFft.h; beyond that their scattered stores miss the cache and the separate, blocked
// permutation is faster (measured: about 15 % less time per inverse up to 4096 points, 15 % more
// at 8192). Both give the same bits.
constexpr std::size_t largestFused = 4096;

bool fused(std::size_t n)
{
    return n >= 8 && n <= largestFused;
}

} // namespace

template <typename T>
void forward_transform(RealFft<T>& fft, const T* samples, std::size_t count, SplitComplex<T>& spectrum,
                       std::size_t stride) noexcept
{
    const std::size_t n = fft.size;
    const std::size_t taken = (count + stride - 1) / stride;
    double* w = fft.buffer.data();
    if (fused(n))
        forward_real_dft(n, samples, taken, fft.forwardScale, w, fft.reversal.data(), fft.trigTable.data(), stride);
    else
    {
        simd::run<LoadSamples<T>>(w, samples, stride, taken, fft.forwardScale);
        std::fill(w + taken, w + n, 0.0);
        real_dft(n, +1, w, fft.workTable.data(), fft.trigTable.data());
    }

    // The packing holds −Im in the odd positions and the Nyquist bin in w[1].
    T* re = spectrum.re();
    T* im = spectrum.im();
    const std::size_t half = n / 2;
    simd::run<UnpackSpectrum<T>>(w, re, im, half);
    re[half] = -im[0];
    im[0] = T(0);
    im[half] = T(0);
    if (stride == 1)
        return;
    // The period's upper half mirrors the lower one, conjugated (the samples are real).
    for (std::size_t k = half + 1; k < n; ++k)
    {
        re[k] = re[n - k];
        im[k] = -im[n - k];
    }
    re[n] = re[0];
    im[n] = T(0);
}

template <typename T>
void inverse_transform(RealFft<T>& fft, const T* re, const T* im) noexcept
{
    const std::size_t n = fft.size;
    double* w = fft.buffer.data();
    if (fused(n))
    {
        inverse_real_dft(n, re, im, w, fft.reversal.data(), fft.trigTable.data());
        return;
    }
    const std::size_t half = n / 2;
    simd::run<PackSpectrum<T>>(w, re, im, half);
    w[1] = static_cast<double>(re[half]);
    real_dft(n, -1, w, fft.workTable.data(), fft.trigTable.data());
}

template void forward_transform<float>(RealFft<float>&, const float*, std::size_t, SplitComplex<float>&,
                                       std::size_t) noexcept;
template void forward_transform<double>(RealFft<double>&, const double*, std::size_t, SplitComplex<double>&,
                                        std::size_t) noexcept;
template void inverse_transform<float>(RealFft<float>&, const float*, const float*) noexcept;
template void inverse_transform<double>(RealFft<double>&, const double*, const double*) noexcept;

} // namespace vq::fftconvolver
