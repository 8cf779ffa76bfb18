#pragma once

// The lanes of the library's kernels (vq/simd/Dispatch.h): vectors of the GCC
// and Clang vector extensions. Every arithmetic operation and comparison on
// them is one IEEE operation per lane, without fused multiply-add, so a
// kernel gives the same bits in every instruction-set form: a 32-byte vector
// is one AVX register in the AVX form and two SSE2 registers in the baseline
// form; a 64-byte vector is one AVX-512 register. The vectors never cross a call boundary outside a kernel's entry
// points (the helpers here are always inlined), so the ABI note GCC gives for
// them does not apply: this header turns GCC's -Wpsabi off for the kernel
// files that include it.

#include "vq/simd/Dispatch.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vq::simd {

using float2 = float __attribute__((vector_size(8)));
using float4 = float __attribute__((vector_size(16)));
using float8 = float __attribute__((vector_size(32)));
using double2 = double __attribute__((vector_size(16)));
using double4 = double __attribute__((vector_size(32)));
/** Integer lanes: the results of comparisons (all bits set or clear) and bit patterns. */
using int32x8 = std::int32_t __attribute__((vector_size(32)));
using int64x2 = std::int64_t __attribute__((vector_size(16)));
using int64x4 = std::int64_t __attribute__((vector_size(32)));
using uint64x4 = std::uint64_t __attribute__((vector_size(32)));
/** The 64-byte lanes of the AVX-512 forms. */
using float16 = float __attribute__((vector_size(64)));
using double8 = double __attribute__((vector_size(64)));
using int32x16 = std::int32_t __attribute__((vector_size(64)));
using int64x8 = std::int64_t __attribute__((vector_size(64)));
using uint64x8 = std::uint64_t __attribute__((vector_size(64)));

template <typename T>
struct Lanes32;
template <>
struct Lanes32<float>
{
    using Vector = float8;
    using Half = float4;
    using Pair = float2;
    using Double = float16;
};
template <>
struct Lanes32<double>
{
    using Vector = double4;
    using Half = double2;
    using Pair = double2;
    using Double = double8;
};

/** Eight floats or four doubles: the lanes of most kernels. */
template <typename T>
using Vector = typename Lanes32<T>::Vector;
/** Two lanes of T: two channels side by side in a recursion. */
template <typename T>
using Pair = typename Lanes32<T>::Pair;
/** The widest lanes of T in the registers of form F: 64 bytes for AVX-512, Vector<T> for AVX, 16 for the baseline. */
template <typename T, Form F>
using Wide =
    std::conditional_t<F == Form::avx512, typename Lanes32<T>::Double,
                       std::conditional_t<F == Form::avx, typename Lanes32<T>::Vector, typename Lanes32<T>::Half>>;
/** The lanes of a kernel with an AVX-512 form: Vector<T>, 64 bytes in the AVX-512 form. */
template <typename T, Form F>
using FormVector = std::conditional_t<F == Form::avx512, typename Lanes32<T>::Double, typename Lanes32<T>::Vector>;

/** Lanes of Vector<T>. */
template <typename T>
constexpr std::size_t lanes = 32 / sizeof(T);

/** Lanes of any of these vectors. */
template <typename V>
constexpr std::size_t lane_count = sizeof(V) / sizeof(V{}[0]);

/** Lanes from memory without any alignment. */
template <typename V, typename T>
VQ_SIMD_INLINE V load_as(const T* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
VQ_SIMD_INLINE Vector<T> load(const T* p)
{
    return load_as<Vector<T>>(p);
}

/** Lanes to memory without any alignment. */
template <typename V, typename T>
VQ_SIMD_INLINE void store(T* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

/** Every lane x (+0 for x = −0: the lanes are 0 + x). */
template <typename V, typename T>
VQ_SIMD_INLINE V splat(T x)
{
    return V{} + x;
}

/** The bits of x read as To (of the same size). */
template <typename To, typename From>
VQ_SIMD_INLINE To bit_cast(From x)
{
    static_assert(sizeof(To) == sizeof(From), "same size");
    To y;
    std::memcpy(&y, &x, sizeof y);
    return y;
}

/** The lanes of a and b picked by Indices (0 … N − 1 from a, N … 2N − 1 from b). */
template <int... Indices, typename V>
VQ_SIMD_INLINE V shuffle(V a, V b)
{
#if defined(__clang__)
    return __builtin_shufflevector(a, b, Indices...);
#else
    using Index = decltype(a < b);
    return __builtin_shuffle(a, b, Index{Indices...});
#endif
}

#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define VQ_SIMD_SHUFFLEVECTOR 1
#endif

/** The first and the second 16 bytes of a 32-byte vector, and the vector of two such halves. */
VQ_SIMD_INLINE float4 low_half(float8 v)
{
#ifdef VQ_SIMD_SHUFFLEVECTOR
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
#else
    return float4{v[0], v[1], v[2], v[3]};
#endif
}
VQ_SIMD_INLINE float4 high_half(float8 v)
{
#ifdef VQ_SIMD_SHUFFLEVECTOR
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
#else
    return float4{v[4], v[5], v[6], v[7]};
#endif
}
VQ_SIMD_INLINE double2 low_half(double4 v)
{
#ifdef VQ_SIMD_SHUFFLEVECTOR
    return __builtin_shufflevector(v, v, 0, 1);
#else
    return double2{v[0], v[1]};
#endif
}
VQ_SIMD_INLINE double2 high_half(double4 v)
{
#ifdef VQ_SIMD_SHUFFLEVECTOR
    return __builtin_shufflevector(v, v, 2, 3);
#else
    return double2{v[2], v[3]};
#endif
}
VQ_SIMD_INLINE float8 join(float4 low, float4 high)
{
#ifdef VQ_SIMD_SHUFFLEVECTOR
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    return float8{low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
#endif
}
VQ_SIMD_INLINE double4 join(double2 low, double2 high)
{
#ifdef VQ_SIMD_SHUFFLEVECTOR
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
#else
    return double4{low[0], low[1], high[0], high[1]};
#endif
}

/** Lane-wise square root, correctly rounded as std::sqrt (vector extensions have no operator for it). */
VQ_SIMD_INLINE double2 sqrt(double2 x)
{
#if defined(__SSE2__)
    return _mm_sqrt_pd(x);
#else
    return double2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

VQ_SIMD_INLINE float4 sqrt(float4 x)
{
#if defined(__SSE2__)
    return _mm_sqrt_ps(x);
#else
    return float4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

VQ_SIMD_INLINE double4 sqrt(double4 x)
{
    return join(sqrt(low_half(x)), sqrt(high_half(x)));
}

VQ_SIMD_INLINE float8 sqrt(float8 x)
{
    return join(sqrt(low_half(x)), sqrt(high_half(x)));
}

} // namespace vq::simd
