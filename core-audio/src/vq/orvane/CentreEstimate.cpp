#include "vq/orvane/CentreEstimate.h"

#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq::orvane {

namespace {

// The per-bin rule is written once, for a "lane" type V that is either T
// itself (one bin, bool masks) or a vector register of several bins. Every
// operation maps to one IEEE operation per lane, so a bin gives the same
// result whichever way it is computed.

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
inline double toSinglePrecision(double x) { return static_cast<double>(static_cast<float>(x)); }
inline float toSinglePrecision(float x) { return x; }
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
inline Double2 operator+(Double2 a, Double2 b) { return Double2(_mm_add_pd(a.v, b.v)); }
inline Double2 operator-(Double2 a, Double2 b) { return Double2(_mm_sub_pd(a.v, b.v)); }
inline Double2 operator*(Double2 a, Double2 b) { return Double2(_mm_mul_pd(a.v, b.v)); }
inline Double2 operator/(Double2 a, Double2 b) { return Double2(_mm_div_pd(a.v, b.v)); }
inline Mask2 operator<(Double2 a, Double2 b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Mask2 operator>(Double2 a, Double2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Mask2 operator>=(Double2 a, Double2 b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline Mask2 operator==(Double2 a, Double2 b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline Mask2 operator|(Mask2 a, Mask2 b) { return {_mm_or_pd(a.v, b.v)}; }
inline Double2 select(Mask2 mask, Double2 a, Double2 b)
{
    return Double2(_mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v)));
}
inline Double2 sqrtOf(Double2 x) { return Double2(_mm_sqrt_pd(x.v)); }
inline Double2 absOf(Double2 x) { return Double2(_mm_andnot_pd(_mm_set1_pd(-0.0), x.v)); }
inline Double2 minOf(Double2 a, Double2 b) { return Double2(_mm_min_pd(a.v, b.v)); }
inline Double2 maxOf(Double2 a, Double2 b) { return Double2(_mm_max_pd(a.v, b.v)); }
inline Double2 toSinglePrecision(Double2 x) { return Double2(_mm_cvtps_pd(_mm_cvtpd_ps(x.v))); }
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
inline void loadWeights(const double* weights, Double2& w) { w = Double2(_mm_loadu_pd(weights)); }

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
inline Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.v, b.v)); }
inline Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.v, b.v)); }
inline Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.v, b.v)); }
inline Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.v, b.v)); }
inline Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask4 operator==(Float4 a, Float4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline Float4 select(Mask4 mask, Float4 a, Float4 b)
{
    return Float4(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
}
inline Float4 sqrtOf(Float4 x) { return Float4(_mm_sqrt_ps(x.v)); }
inline Float4 absOf(Float4 x) { return Float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), x.v)); }
inline Float4 minOf(Float4 a, Float4 b) { return Float4(_mm_min_ps(a.v, b.v)); }
inline Float4 maxOf(Float4 a, Float4 b) { return Float4(_mm_max_ps(a.v, b.v)); }
inline Float4 toSinglePrecision(Float4 x) { return x; }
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
inline void loadWeights(const float* weights, Float4& w) { w = Float4(_mm_loadu_ps(weights)); }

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

// atan(x) = x + x·z·P(z), z = x², for |x| ≤ tan(π/8): Chebyshev fits of
// (atan(x) − x)/x³ in z, within 1.1 units in the last place of T.
template <typename T>
struct ArctangentSeries;
template <>
struct ArctangentSeries<double>
{
    static constexpr std::array<double, 11> coefficients = {
        -3.33333333333333315e-01, 1.99999999999955241e-01,  -1.42857142846671559e-01, 1.11111110152988912e-01,
        -9.09090457966324761e-02, 7.69218322384741249e-02,  -6.66451188941165340e-02, 5.85815263410449094e-02,
        -5.08546884155721482e-02, 3.92322036071413166e-02, -1.91775496363378074e-02};
};
template <>
struct ArctangentSeries<float>
{
    static constexpr std::array<float, 5> coefficients = {-3.333333176e-01f, 1.999954048e-01f, -1.426395560e-01f,
                                                          1.074373149e-01f, -6.451928208e-02f};
};

template <typename T>
struct Constants
{
    static constexpr T pi = T(3.14159265358979323846);
    static constexpr T halfPi = T(1.57079632679489661923);
    static constexpr T quarterPi = T(0.78539816339744830962);
    static constexpr T inversePi = T(0.31830988618379067154);
    static constexpr T tanEighthPi = T(0.41421356237309504880);
};

/** atan2(y, x) for y ≥ 0, in [0, π]; 0 when x and y are both 0. */
template <typename T, typename V>
V absoluteAngle(V y, V x)
{
    using C = Constants<T>;
    const V ax = absOf(x);
    const V smaller = minOf(ax, y);
    const V larger = maxOf(ax, y);
    // Above tan(π/8): atan(q) = π/4 + atan((q − 1)/(q + 1)) with q = smaller/larger.
    const auto reduced = smaller > V(C::tanEighthPi) * larger;
    const V q = select(reduced, smaller - larger, smaller) / select(reduced, smaller + larger, larger);
    const V z = q * q;
    const auto& c = ArctangentSeries<T>::coefficients;
    V p(c.back());
    for (std::size_t j = c.size() - 1; j-- > 0;)
        p = p * z + V(c[j]);
    const V series = q + q * z * p;
    V angle = select(reduced, V(C::quarterPi) + series, series);
    angle = select(larger > V(T(0)), angle, V(T(0)));
    angle = select(y > ax, V(C::halfPi) - angle, angle);
    return select(x < V(T(0)), V(C::pi) - angle, angle);
}

/** The centre of one lane of bins from the nearest point and similarity rules. */
template <typename T, typename V>
void centreOfBins(V lr, V li, V rr, V ri, V weight, V& cr, V& ci)
{
    const V zero(T(0));
    const V one(T(1));
    const V half(T(0.5));

    const V leftMagnitude = sqrtOf(lr * lr + li * li);
    const V rightMagnitude = sqrtOf(rr * rr + ri * ri);
    const V magnitudeSum = leftMagnitude + rightMagnitude;
    const V balance = select(magnitudeSum > zero, (leftMagnitude - rightMagnitude) / magnitudeSum, zero);
    const V levelSimilarity = one - absOf(balance);

    // L·conj(R): its argument is the phase difference of L and R.
    const V dot = lr * rr + li * ri;
    const V cross = li * rr - lr * ri;
    const V phaseSimilarity = one - absoluteAngle<T>(absOf(cross), dot) * V(Constants<T>::inversePi);

    // s = v^(1/e)·(1 − e) + e with e = 0.5.
    const V v = phaseSimilarity * levelSimilarity;
    const V similarity = toSinglePrecision(v * v * half + half);

    // Nearest point to the origin on the segment L + t·(R − L), 0 ≤ t ≤ 1.
    const V dr = rr - lr;
    const V di = ri - li;
    const V lengthSquared = dr * dr + di * di;
    const V along = lr * dr + li * di;
    const V g = along / lengthSquared;
    const V footR = lr - g * dr;
    const V footI = li - g * di;
    const auto leftNearest = (lengthSquared == zero) | (along >= zero);
    const auto rightNearest = (zero - along) >= lengthSquared;
    const V nearestR = select(leftNearest, lr, select(rightNearest, rr, footR));
    const V nearestI = select(leftNearest, li, select(rightNearest, ri, footI));

    const V gain = similarity * weight;
    cr = gain * nearestR;
    ci = gain * nearestI;
}

template <typename T, typename V>
void estimateBins(const T* left, const T* right, const T* binWeights, T* centre, std::size_t bin)
{
    V lr, li, rr, ri, weight, cr, ci;
    loadBins(left + 2 * bin, lr, li);
    loadBins(right + 2 * bin, rr, ri);
    loadWeights(binWeights + bin, weight);
    centreOfBins<T>(lr, li, rr, ri, weight, cr, ci);
    storeBins(centre + 2 * bin, cr, ci);
}

} // namespace

template <typename T>
void estimateCentre(const T* left, const T* right, const T* binWeights, T* centre, std::size_t binCount,
                    std::size_t midBins)
{
    const std::size_t midEnd = midBins < binCount ? midBins : binCount;
    for (std::size_t k = 0; k < midEnd; ++k)
    {
        centre[2 * k] = binWeights[k] * (left[2 * k] + right[2 * k]) * T(0.5);
        centre[2 * k + 1] = binWeights[k] * (left[2 * k + 1] + right[2 * k + 1]) * T(0.5);
    }
    using Lanes = Vector<T>;
    std::size_t k = midEnd;
    for (; k + Lanes::width <= binCount; k += Lanes::width)
        estimateBins<T, typename Lanes::Type>(left, right, binWeights, centre, k);
    for (; k < binCount; ++k)
        estimateBins<T, T>(left, right, binWeights, centre, k);
}

template void estimateCentre<float>(const float*, const float*, const float*, float*, std::size_t, std::size_t);
template void estimateCentre<double>(const double*, const double*, const double*, double*, std::size_t,
                                     std::size_t);

} // namespace vq::orvane
