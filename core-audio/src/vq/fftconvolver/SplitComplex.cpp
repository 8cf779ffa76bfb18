/*
 * Implements SplitComplex's ownership: moves hand over both Buffer arrays and the bin count and
 * leave the source reporting size 0, resize sizes both arrays to the padded length, and release
 * frees them.
 */
#include "vq/fftconvolver/SplitComplex.h"

#include <utility>

namespace vq::fftconvolver {

template <typename T>
SplitComplex<T>::~SplitComplex()
{
    release();
}

template <typename T>
SplitComplex<T>::SplitComplex(SplitComplex&& other) noexcept
    : bins(std::exchange(other.bins, 0)), real(std::move(other.real)), imag(std::move(other.imag))
{}

template <typename T>
SplitComplex<T>& SplitComplex<T>::operator=(SplitComplex&& other) noexcept
{
    // Without this check, self-assignment would release its own arrays and then move from the
    // emptied ones.
    if (this != &other)
    {
        release();
        bins = std::exchange(other.bins, 0);
        real = std::move(other.real);
        imag = std::move(other.imag);
    }
    return *this;
}

template <typename T>
void SplitComplex<T>::resize(std::size_t n)
{
    // The arrays hold whole granules, so for float (16 per granule) 33 bins take 48 entries each.
    real.resize(padded(n));
    imag.resize(padded(n));
    bins = n;
}

template <typename T>
void SplitComplex<T>::zero() noexcept
{
    real.zero();
    imag.zero();
}

template <typename T>
void SplitComplex<T>::release() noexcept
{
    real.release();
    imag.release();
    bins = 0;
}

template class SplitComplex<float>;
template class SplitComplex<double>;

} // namespace vq::fftconvolver
