/*
 * Owns one aligned sample array. resize allocates through the aligned operator new, and release
 * hands the array back through the matching aligned delete. The move operations transfer the
 * pointer and length, leaving the source empty so its destructor frees nothing.
 */
#include "vq/fftconvolver/Buffer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vq::fftconvolver {

template <typename T>
Buffer<T>::~Buffer()
{
    release();
}

template <typename T>
Buffer<T>::Buffer(Buffer&& other) noexcept
    : elements(std::exchange(other.elements, nullptr)), count(std::exchange(other.count, 0))
{}

template <typename T>
Buffer<T>& Buffer<T>::operator=(Buffer&& other) noexcept
{
    // A self-move must be skipped, or release would free the array that is then taken back.
    if (this != &other)
    {
        release();
        elements = std::exchange(other.elements, nullptr);
        count = std::exchange(other.count, 0);
    }
    return *this;
}

template <typename T>
void Buffer<T>::resize(std::size_t n)
{
    if (n != count)
    {
        release();
        if (n > 0)
        {
            // count is set only once allocation succeeds; if it throws, release has already left
            // the buffer empty.
            elements = static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignment}));
            count = n;
        }
    }
    zero();
}

template <typename T>
void Buffer<T>::release() noexcept
{
    if (elements != nullptr)
        ::operator delete (elements, std::align_val_t{alignment});
    elements = nullptr;
    count = 0;
}

template <typename T>
void Buffer<T>::zero() noexcept
{
    std::fill_n(elements, count, T(0));
}

template class Buffer<float>;
template class Buffer<double>;

} // namespace vq::fftconvolver
