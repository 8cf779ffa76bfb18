#pragma once

// 32-byte vectors of float or double (GCC and Clang vector extensions) for
// the kernels that run in both instruction-set forms of vq/Simd.h: one AVX
// register in the AVX form, two SSE2 registers in the baseline form. Every
// operation on them is one IEEE operation per lane, without fused
// multiply-add, so both forms give the same bits. The vectors never cross a
// call boundary outside the kernel entry points (the helpers here are always
// inlined), so the ABI note GCC gives for them does not apply: a file using
// them turns GCC's -Wpsabi off.

#include <cstddef>
#include <cstring>

namespace vq::simd {

template <typename T>
struct Vector32;

template <>
struct Vector32<float>
{
    using Type = float __attribute__((vector_size(32)));
};

template <>
struct Vector32<double>
{
    using Type = double __attribute__((vector_size(32)));
};

/** Eight floats or four doubles. */
template <typename T>
using Vector = typename Vector32<T>::Type;

/** Lanes of Vector<T>. */
template <typename T>
constexpr std::size_t lanes = 32 / sizeof(T);

/** Lanes from memory without any alignment. */
template <typename T>
inline __attribute__((always_inline)) Vector<T> load(const T* p)
{
    Vector<T> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/** Lanes to memory without any alignment. */
template <typename T>
inline __attribute__((always_inline)) void store(T* p, Vector<T> v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace vq::simd
