/*
 * Turns real sample blocks into a spectrum and back, using fftconvolver::real_dft on a shared
 * double buffer. The spectrum layout is bin k's real part at 2k and its imaginary part at 2k + 1,
 * for every bin from 0 through N/2. Both directions scale by 1/√N, so a forward then inverse pass
 * returns the input. setup must succeed before forward or inverse.
 */
#include "vq/orvane/CcsRealFft.h"

#include <cmath>

namespace vq::orvane {

template <typename T>
bool CcsRealFft<T>::setup(std::uint32_t order)
{
    // Orders outside 1..30 are refused before the transform is initialised.
    if (order < 1 || order > 30)
        return false;
    transform.init(static_cast<std::int32_t>(order));
    const double rootSize = std::sqrt(static_cast<double>(transform.size));
    forwardScale = 1.0 / rootSize;
    // The inverse of RealFft returns (N/2)·x for an unscaled spectrum; the
    // spectrum here is scaled by 1/√N and the result wants another 1/√N.
    inverseScale = 2.0 / rootSize;
    return true;
}

// RealFft packs bin N/2 into a[1] and stores −Im X[k] at a[2k + 1].

template <typename T>
void CcsRealFft<T>::forward(const T* samples, T* spectrum) noexcept
{
    const std::size_t n = transform.size;
    double* a = transform.buffer.data();
    for (std::size_t j = 0; j < n; ++j)
        a[j] = static_cast<double>(samples[j]);
    fftconvolver::real_dft(n, 1, a, transform.workTable.data(), transform.trigTable.data());

    const double scale = forwardScale;
    spectrum[0] = static_cast<T>(a[0] * scale);
    spectrum[1] = T(0);
    // For N = 8, k = 2, 4 and 6 fill bins 1 to 3. The odd entry's sign is flipped to undo
    // RealFft's stored −Im.
    for (std::size_t k = 2; k < n; k += 2)
    {
        spectrum[k] = static_cast<T>(a[k] * scale);
        spectrum[k + 1] = static_cast<T>(a[k + 1] * -scale);
    }
    // The bin N/2 value comes from a[1], so `spectrum` needs n + 2 entries.
    spectrum[n] = static_cast<T>(a[1] * scale);
    spectrum[n + 1] = T(0);
}

template <typename T>
void CcsRealFft<T>::inverse(const T* spectrum, T* samples) noexcept
{
    const std::size_t n = transform.size;
    double* a = transform.buffer.data();
    a[0] = static_cast<double>(spectrum[0]);
    a[1] = static_cast<double>(spectrum[n]);
    for (std::size_t k = 2; k < n; k += 2)
    {
        a[k] = static_cast<double>(spectrum[k]);
        // Negating the imaginary part again restores RealFft's −Im convention before the inverse.
        a[k + 1] = -static_cast<double>(spectrum[k + 1]);
    }
    fftconvolver::real_dft(n, -1, a, transform.workTable.data(), transform.trigTable.data());

    const double scale = inverseScale;
    for (std::size_t j = 0; j < n; ++j)
        samples[j] = static_cast<T>(a[j] * scale);
}

template class CcsRealFft<float>;
template class CcsRealFft<double>;

} // namespace vq::orvane
