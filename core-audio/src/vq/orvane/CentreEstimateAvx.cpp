/*
 * Supplies the lane operations that CentreEstimateKernel.h expects, for 256-bit AVX registers of 4
 * doubles or 8 floats, then includes that kernel so its templates compile under the AVX target.
 * Through estimateCentreAvx it runs the kernel's estimateGroups over whole groups of bins, and the
 * Vector traits give the wrapper type and group width to use. Nothing here is compiled unless
 * VQ_AVX_DISPATCH is defined.
 */
#include "vq/orvane/CentreEstimateAvx.h"

#ifdef VQ_AVX_DISPATCH

#include <immintrin.h>

// Everything from here on is compiled for AVX (without FMA, so every lane
// rounds exactly as the baseline form does).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace vq::orvane {

namespace {

// Four double lanes. The scalar constructor broadcasts and the default one zeroes, because the
// kernel declares its lane variables before it loads into them.
struct Double4
{
    __m256d v;
    explicit Double4(__m256d x) : v(x) {}
    explicit Double4(double x) : v(_mm256_set1_pd(x)) {}
    Double4() : v(_mm256_setzero_pd()) {}
};
// A comparison result: each lane is all ones where the comparison holds and all zeros where it
// does not.
struct Mask4d
{
    __m256d v;
};
inline Double4 operator+(Double4 a, Double4 b)
{
    return Double4(_mm256_add_pd(a.v, b.v));
}
inline Double4 operator-(Double4 a, Double4 b)
{
    return Double4(_mm256_sub_pd(a.v, b.v));
}
inline Double4 operator*(Double4 a, Double4 b)
{
    return Double4(_mm256_mul_pd(a.v, b.v));
}
inline Double4 operator/(Double4 a, Double4 b)
{
    return Double4(_mm256_div_pd(a.v, b.v));
}
// The ordered, quiet predicates give false when either lane is NaN, as the scalar comparison does,
// so a NaN bin takes the same branch in both forms.
inline Mask4d operator<(Double4 a, Double4 b)
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask4d operator>(Double4 a, Double4 b)
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask4d operator>=(Double4 a, Double4 b)
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask4d operator==(Double4 a, Double4 b)
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
}
inline Mask4d operator|(Mask4d a, Mask4d b)
{
    return {_mm256_or_pd(a.v, b.v)};
}
// Bitwise blend: a's bits where the mask lane is all ones, b's where it is zero.
inline Double4 select(Mask4d mask, Double4 a, Double4 b)
{
    return Double4(_mm256_or_pd(_mm256_and_pd(mask.v, a.v), _mm256_andnot_pd(mask.v, b.v)));
}
inline Double4 sqrtOf(Double4 x)
{
    return Double4(_mm256_sqrt_pd(x.v));
}
// Clears only the sign bit, through an AND-NOT with −0.0, which has only that bit set.
inline Double4 absOf(Double4 x)
{
    return Double4(_mm256_andnot_pd(_mm256_set1_pd(-0.0), x.v));
}
// On NaN or on two zeros the instruction returns its second operand. That matches the baseline a <
// b ? a : b, and maxOf likewise matches a > b ? a : b.
inline Double4 minOf(Double4 a, Double4 b)
{
    return Double4(_mm256_min_pd(a.v, b.v));
}
inline Double4 maxOf(Double4 a, Double4 b)
{
    return Double4(_mm256_max_pd(a.v, b.v));
}
// Narrows each lane to float under the current rounding mode, then widens it back exactly.
inline Double4 toSinglePrecision(Double4 x)
{
    return Double4(_mm256_cvtps_pd(_mm256_cvtpd_ps(x.v)));
}
// Four CCS bins from unaligned memory. The 128-bit halves are regrouped first, then the in-half
// unpacks give r0 r1 r2 r3 and i0 i1 i2 i3.
inline void loadBins(const double* ccs, Double4& re, Double4& im)
{
    const __m256d first = _mm256_loadu_pd(ccs);                       // r0 i0 r1 i1
    const __m256d second = _mm256_loadu_pd(ccs + 4);                  // r2 i2 r3 i3
    const __m256d even = _mm256_permute2f128_pd(first, second, 0x20); // r0 i0 r2 i2
    const __m256d odd = _mm256_permute2f128_pd(first, second, 0x31);  // r1 i1 r3 i3
    re = Double4(_mm256_unpacklo_pd(even, odd));
    im = Double4(_mm256_unpackhi_pd(even, odd));
}
// The reverse of loadBins: the in-half unpacks pair re with im, and the half swap puts the bins
// back in order before the stores.
inline void storeBins(double* ccs, Double4 re, Double4 im)
{
    const __m256d even = _mm256_unpacklo_pd(re.v, im.v); // r0 i0 r2 i2
    const __m256d odd = _mm256_unpackhi_pd(re.v, im.v);  // r1 i1 r3 i3
    _mm256_storeu_pd(ccs, _mm256_permute2f128_pd(even, odd, 0x20));
    _mm256_storeu_pd(ccs + 4, _mm256_permute2f128_pd(even, odd, 0x31));
}
inline void loadWeights(const double* weights, Double4& w)
{
    w = Double4(_mm256_loadu_pd(weights));
}

struct Float8
{
    __m256 v;
    explicit Float8(__m256 x) : v(x) {}
    explicit Float8(float x) : v(_mm256_set1_ps(x)) {}
    Float8() : v(_mm256_setzero_ps()) {}
};
struct Mask8f
{
    __m256 v;
};
inline Float8 operator+(Float8 a, Float8 b)
{
    return Float8(_mm256_add_ps(a.v, b.v));
}
inline Float8 operator-(Float8 a, Float8 b)
{
    return Float8(_mm256_sub_ps(a.v, b.v));
}
inline Float8 operator*(Float8 a, Float8 b)
{
    return Float8(_mm256_mul_ps(a.v, b.v));
}
inline Float8 operator/(Float8 a, Float8 b)
{
    return Float8(_mm256_div_ps(a.v, b.v));
}
inline Mask8f operator<(Float8 a, Float8 b)
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask8f operator>(Float8 a, Float8 b)
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask8f operator>=(Float8 a, Float8 b)
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask8f operator==(Float8 a, Float8 b)
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)};
}
inline Mask8f operator|(Mask8f a, Mask8f b)
{
    return {_mm256_or_ps(a.v, b.v)};
}
inline Float8 select(Mask8f mask, Float8 a, Float8 b)
{
    return Float8(_mm256_or_ps(_mm256_and_ps(mask.v, a.v), _mm256_andnot_ps(mask.v, b.v)));
}
inline Float8 sqrtOf(Float8 x)
{
    return Float8(_mm256_sqrt_ps(x.v));
}
inline Float8 absOf(Float8 x)
{
    return Float8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), x.v));
}
inline Float8 minOf(Float8 a, Float8 b)
{
    return Float8(_mm256_min_ps(a.v, b.v));
}
inline Float8 maxOf(Float8 a, Float8 b)
{
    return Float8(_mm256_max_ps(a.v, b.v));
}
// Float lanes are already single precision, so nothing is rounded here.
inline Float8 toSinglePrecision(Float8 x)
{
    return x;
}
// The same two steps for eight bins: with bins 0 1 4 5 and 2 3 6 7 in the two registers, elements
// 0 and 2 of each half are the real parts and 1 and 3 the imaginary parts.
inline void loadBins(const float* ccs, Float8& re, Float8& im)
{
    const __m256 first = _mm256_loadu_ps(ccs);                          // bins 0 1 2 3
    const __m256 second = _mm256_loadu_ps(ccs + 8);                     // bins 4 5 6 7
    const __m256 low = _mm256_permute2f128_ps(first, second, 0x20);     // bins 0 1 4 5
    const __m256 high = _mm256_permute2f128_ps(first, second, 0x31);    // bins 2 3 6 7
    re = Float8(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))); // r0 r1 r2 r3 r4 r5 r6 r7
    im = Float8(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}
inline void storeBins(float* ccs, Float8 re, Float8 im)
{
    const __m256 low = _mm256_unpacklo_ps(re.v, im.v);  // bins 0 1 4 5
    const __m256 high = _mm256_unpackhi_ps(re.v, im.v); // bins 2 3 6 7
    _mm256_storeu_ps(ccs, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(ccs + 8, _mm256_permute2f128_ps(low, high, 0x31));
}
inline void loadWeights(const float* weights, Float8& w)
{
    w = Float8(_mm256_loadu_ps(weights));
}

// The traits that estimateGroups reads as Lanes: Type is the register wrapper and width the number
// of bins it holds.
template <typename T>
struct Vector;
template <>
struct Vector<double>
{
    using Type = Double4;
    static constexpr std::size_t width = 4;
};
template <>
struct Vector<float>
{
    using Type = Float8;
    static constexpr std::size_t width = 8;
};

} // namespace

} // namespace vq::orvane

#include "vq/orvane/CentreEstimateKernel.h"

namespace vq::orvane {

// Returns the bin where the caller's scalar tail starts. For double, first = 3 and binCount = 14
// give groups at bins 3 and 7 and return 11, because 11 + 4 > 14.
template <typename T>
std::size_t estimateCentreAvx(const T* left, const T* right, const T* binWeights, T* centre, std::size_t first,
                              std::size_t binCount) noexcept
{
    return estimateGroups<T, Vector<T>>(left, right, binWeights, centre, first, binCount);
}

template std::size_t estimateCentreAvx<float>(const float*, const float*, const float*, float*, std::size_t,
                                              std::size_t) noexcept;
template std::size_t estimateCentreAvx<double>(const double*, const double*, const double*, double*, std::size_t,
                                               std::size_t) noexcept;

} // namespace vq::orvane

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
