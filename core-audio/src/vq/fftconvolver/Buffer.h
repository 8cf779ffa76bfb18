#pragma once

#include <cstddef>

namespace vq::fftconvolver {

/**
 * An owned, 64-byte aligned, zero-initialised array of samples. Move-only:
 * the array belongs to exactly one buffer. The memory comes from the aligned
 * operator new, so allocation failure throws std::bad_alloc. The alignment is
 * that of the widest vector the kernels load (vq/simd/Dispatch.h), so no
 * whole-vector load from an array's start crosses a cache line.
 *
 * resize allocates only when the length changes; zero and the element access
 * never allocate and may run on the audio thread.
 */
template <typename T>
class Buffer
{
public:
    static constexpr std::size_t alignment = 64;

    Buffer() noexcept = default;
    ~Buffer();
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    /**
     * Leaves n zeros. Replaces the array when n differs from the current
     * length (releasing it for n = 0); with an unchanged length it only
     * zero-fills.
     */
    void resize(std::size_t n);

    /** Frees the array; the buffer is empty afterwards. */
    void release() noexcept;

    /** Sets every element to zero. */
    void zero() noexcept;

    T* data() noexcept { return elements; }
    const T* data() const noexcept { return elements; }
    std::size_t size() const noexcept { return count; }
    T& operator[](std::size_t i) noexcept { return elements[i]; }
    const T& operator[](std::size_t i) const noexcept { return elements[i]; }

private:
    T* elements = nullptr;
    std::size_t count = 0;
};

} // namespace vq::fftconvolver
