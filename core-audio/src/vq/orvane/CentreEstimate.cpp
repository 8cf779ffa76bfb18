#include "vq/orvane/CentreEstimate.h"

#include <cmath>

#include "vq/Simd.h"
#include "vq/orvane/CentreEstimateAvx.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq::orvane {

namespace {

// Lane operations for one bin (T) and, where SSE2 exists, for two double or
// four float bins in one register; the rule itself is in CentreEstimateKernel.h.

template <typename T>
T select(bool mask, T a, T b)
{
    return mask ? a : b;
}
template <typename T>
T sqrtOf(T x)
{
    return std::sqrt(x);
}
template <typename T>
T absOf(T x)
{
    return std::fabs(x);
}
template <typename T>
T minOf(T a, T b)
{
    return a < b ? a : b;
}
template <typename T>
T maxOf(T a, T b)
{
    return a > b ? a : b;
}
inline double toSinglePrecision(double x)
{
    return static_cast<double>(static_cast<float>(x));
}
inline float toSinglePrecision(float x)
{
    return x;
}
template <typename T>
void loadBins(const T* ccs, T& re, T& im)
{
    re = ccs[0];
    im = ccs[1];
}
template <typename T>
void storeBins(T* ccs, T re, T im)
{
    ccs[0] = re;
    ccs[1] = im;
}
template <typename T>
void loadWeights(const T* weights, T& w)
{
    w = *weights;
}

#if defined(__SSE2__)

struct Double2
{
    __m128d v;
    explicit Double2(__m128d x) : v(x) {}
    explicit Double2(double x) : v(_mm_set1_pd(x)) {}
    Double2() : v(_mm_setzero_pd()) {}
};
struct Mask2
{
    __m128d v;
};
inline Double2 operator+(Double2 a, Double2 b)
{
    return Double2(_mm_add_pd(a.v, b.v));
}
inline Double2 operator-(Double2 a, Double2 b)
{
    return Double2(_mm_sub_pd(a.v, b.v));
}
inline Double2 operator*(Double2 a, Double2 b)
{
    return Double2(_mm_mul_pd(a.v, b.v));
}
inline Double2 operator/(Double2 a, Double2 b)
{
    return Double2(_mm_div_pd(a.v, b.v));
}
inline Mask2 operator<(Double2 a, Double2 b)
{
    return {_mm_cmplt_pd(a.v, b.v)};
}
inline Mask2 operator>(Double2 a, Double2 b)
{
    return {_mm_cmpgt_pd(a.v, b.v)};
}
inline Mask2 operator>=(Double2 a, Double2 b)
{
    return {_mm_cmpge_pd(a.v, b.v)};
}
inline Mask2 operator==(Double2 a, Double2 b)
{
    return {_mm_cmpeq_pd(a.v, b.v)};
}
inline Mask2 operator|(Mask2 a, Mask2 b)
{
    return {_mm_or_pd(a.v, b.v)};
}
inline Double2 select(Mask2 mask, Double2 a, Double2 b)
{
    return Double2(_mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v)));
}
inline Double2 sqrtOf(Double2 x)
{
    return Double2(_mm_sqrt_pd(x.v));
}
inline Double2 absOf(Double2 x)
{
    return Double2(_mm_andnot_pd(_mm_set1_pd(-0.0), x.v));
}
inline Double2 minOf(Double2 a, Double2 b)
{
    return Double2(_mm_min_pd(a.v, b.v));
}
inline Double2 maxOf(Double2 a, Double2 b)
{
    return Double2(_mm_max_pd(a.v, b.v));
}
inline Double2 toSinglePrecision(Double2 x)
{
    return Double2(_mm_cvtps_pd(_mm_cvtpd_ps(x.v)));
}
inline void loadBins(const double* ccs, Double2& re, Double2& im)
{
    const __m128d first = _mm_loadu_pd(ccs);
    const __m128d second = _mm_loadu_pd(ccs + 2);
    re = Double2(_mm_unpacklo_pd(first, second));
    im = Double2(_mm_unpackhi_pd(first, second));
}
inline void storeBins(double* ccs, Double2 re, Double2 im)
{
    _mm_storeu_pd(ccs, _mm_unpacklo_pd(re.v, im.v));
    _mm_storeu_pd(ccs + 2, _mm_unpackhi_pd(re.v, im.v));
}
inline void loadWeights(const double* weights, Double2& w)
{
    w = Double2(_mm_loadu_pd(weights));
}

struct Float4
{
    __m128 v;
    explicit Float4(__m128 x) : v(x) {}
    explicit Float4(float x) : v(_mm_set1_ps(x)) {}
    Float4() : v(_mm_setzero_ps()) {}
};
struct Mask4
{
    __m128 v;
};
inline Float4 operator+(Float4 a, Float4 b)
{
    return Float4(_mm_add_ps(a.v, b.v));
}
inline Float4 operator-(Float4 a, Float4 b)
{
    return Float4(_mm_sub_ps(a.v, b.v));
}
inline Float4 operator*(Float4 a, Float4 b)
{
    return Float4(_mm_mul_ps(a.v, b.v));
}
inline Float4 operator/(Float4 a, Float4 b)
{
    return Float4(_mm_div_ps(a.v, b.v));
}
inline Mask4 operator<(Float4 a, Float4 b)
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask4 operator>(Float4 a, Float4 b)
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Mask4 operator>=(Float4 a, Float4 b)
{
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline Mask4 operator==(Float4 a, Float4 b)
{
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline Mask4 operator|(Mask4 a, Mask4 b)
{
    return {_mm_or_ps(a.v, b.v)};
}
inline Float4 select(Mask4 mask, Float4 a, Float4 b)
{
    return Float4(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
}
inline Float4 sqrtOf(Float4 x)
{
    return Float4(_mm_sqrt_ps(x.v));
}
inline Float4 absOf(Float4 x)
{
    return Float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), x.v));
}
inline Float4 minOf(Float4 a, Float4 b)
{
    return Float4(_mm_min_ps(a.v, b.v));
}
inline Float4 maxOf(Float4 a, Float4 b)
{
    return Float4(_mm_max_ps(a.v, b.v));
}
inline Float4 toSinglePrecision(Float4 x)
{
    return x;
}
inline void loadBins(const float* ccs, Float4& re, Float4& im)
{
    const __m128 first = _mm_loadu_ps(ccs);
    const __m128 second = _mm_loadu_ps(ccs + 4);
    re = Float4(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    im = Float4(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}
inline void storeBins(float* ccs, Float4 re, Float4 im)
{
    _mm_storeu_ps(ccs, _mm_unpacklo_ps(re.v, im.v));
    _mm_storeu_ps(ccs + 4, _mm_unpackhi_ps(re.v, im.v));
}
inline void loadWeights(const float* weights, Float4& w)
{
    w = Float4(_mm_loadu_ps(weights));
}

template <typename T>
struct Vector;
template <>
struct Vector<double>
{
    using Type = Double2;
    static constexpr std::size_t width = 2;
};
template <>
struct Vector<float>
{
    using Type = Float4;
    static constexpr std::size_t width = 4;
};

#else

template <typename T>
struct Vector
{
    using Type = T;
    static constexpr std::size_t width = 1;
};

#endif

} // namespace

} // namespace vq::orvane

#include "vq/orvane/CentreEstimateKernel.h"

namespace vq::orvane {

template <typename T>
void estimateCentre(const T* left, const T* right, const T* binWeights, T* centre, std::size_t binCount,
                    std::size_t midBins) noexcept
{
    const std::size_t midEnd = midBins < binCount ? midBins : binCount;
    for (std::size_t k = 0; k < midEnd; ++k)
    {
        centre[2 * k] = binWeights[k] * (left[2 * k] + right[2 * k]) * T(0.5);
        centre[2 * k + 1] = binWeights[k] * (left[2 * k + 1] + right[2 * k + 1]) * T(0.5);
    }
    std::size_t k = midEnd;
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled())
        k = estimateCentreAvx(left, right, binWeights, centre, k, binCount);
#endif
    k = estimateGroups<T, Vector<T>>(left, right, binWeights, centre, k, binCount);
    for (; k < binCount; ++k)
        estimateLane<T, T>(left, right, binWeights, centre, k);
}

template void estimateCentre<float>(const float*, const float*, const float*, float*, std::size_t,
                                    std::size_t) noexcept;
template void estimateCentre<double>(const double*, const double*, const double*, double*, std::size_t,
                                     std::size_t) noexcept;

} // namespace vq::orvane
