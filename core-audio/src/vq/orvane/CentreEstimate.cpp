#include "vq/orvane/CentreEstimate.h"

#include <cmath>
#include <type_traits>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::orvane {

namespace {

// The per-bin rule, written once for a "lane" type V: T itself (one bin) or
// a vector of vq/simd/Vector.h (a group of bins: 16 bytes of them in the
// baseline form, 32 in the AVX form). Every operation maps to one IEEE
// operation per lane, so a bin gives the same result in either.

template <typename T, typename V>
VQ_SIMD_INLINE V splat(T x)
{
    if constexpr (std::is_same_v<V, T>)
        return x;
    else
        return simd::splat<V>(x);
}

/** The lane of a where the mask is set, else that of b. */
template <typename M, typename V>
VQ_SIMD_INLINE V select(M mask, V a, V b)
{
    return mask ? a : b;
}

/** a where a < b, else b (also when either is NaN), lane by lane. */
template <typename V>
VQ_SIMD_INLINE V minimum(V a, V b)
{
    return a < b ? a : b;
}

template <typename V>
VQ_SIMD_INLINE V maximum(V a, V b)
{
    return a > b ? a : b;
}

VQ_SIMD_INLINE float magnitude(float x)
{
    return std::fabs(x);
}
VQ_SIMD_INLINE double magnitude(double x)
{
    return std::fabs(x);
}
/** |x| lane by lane: the sign bit cleared, as std::fabs does. */
template <typename V>
VQ_SIMD_INLINE V magnitude(V x)
{
    using Bits = decltype(x < x);
    const Bits signBits = simd::bit_cast<Bits>(-V{}); // −0 in every lane
    return simd::bit_cast<V>(simd::bit_cast<Bits>(x) & ~signBits);
}

VQ_SIMD_INLINE float square_root(float x)
{
    return std::sqrt(x);
}
VQ_SIMD_INLINE double square_root(double x)
{
    return std::sqrt(x);
}
template <typename V>
VQ_SIMD_INLINE V square_root(V x)
{
    return simd::sqrt(x);
}

/** Rounded to single precision and back. */
VQ_SIMD_INLINE float to_single_precision(float x)
{
    return x;
}
VQ_SIMD_INLINE double to_single_precision(double x)
{
    return static_cast<double>(static_cast<float>(x));
}
template <typename V>
VQ_SIMD_INLINE V to_single_precision(V x)
{
    using Element = std::remove_reference_t<decltype(x[0])>;
    if constexpr (std::is_same_v<Element, float>)
        return x;
    else if constexpr (simd::lane_count<V> == 2)
        return __builtin_convertvector(__builtin_convertvector(x, simd::float2), V);
    else
        return __builtin_convertvector(__builtin_convertvector(x, simd::float4), V);
}

/** Real and imaginary parts of the bins at `ccs` (re, im, re, im, …). */
template <typename T>
VQ_SIMD_INLINE void load_bins(const T* ccs, T& re, T& im)
{
    re = ccs[0];
    im = ccs[1];
}
VQ_SIMD_INLINE void load_bins(const double* ccs, simd::double2& re, simd::double2& im)
{
    const simd::double2 first = simd::load_as<simd::double2>(ccs);
    const simd::double2 second = simd::load_as<simd::double2>(ccs + 2);
    re = simd::shuffle<0, 2>(first, second);
    im = simd::shuffle<1, 3>(first, second);
}
VQ_SIMD_INLINE void load_bins(const float* ccs, simd::float4& re, simd::float4& im)
{
    const simd::float4 first = simd::load_as<simd::float4>(ccs);
    const simd::float4 second = simd::load_as<simd::float4>(ccs + 4);
    re = simd::shuffle<0, 2, 4, 6>(first, second);
    im = simd::shuffle<1, 3, 5, 7>(first, second);
}
// The 32-byte forms deinterleave in two steps, whole 16-byte halves first and
// then within each half, which the AVX instruction set does in one instruction each.
VQ_SIMD_INLINE void load_bins(const double* ccs, simd::double4& re, simd::double4& im)
{
    const simd::double4 first = simd::load(ccs);                         // r0 i0 r1 i1
    const simd::double4 second = simd::load(ccs + 4);                    // r2 i2 r3 i3
    const simd::double4 even = simd::shuffle<0, 1, 4, 5>(first, second); // r0 i0 r2 i2
    const simd::double4 odd = simd::shuffle<2, 3, 6, 7>(first, second);  // r1 i1 r3 i3
    re = simd::shuffle<0, 4, 2, 6>(even, odd);
    im = simd::shuffle<1, 5, 3, 7>(even, odd);
}
VQ_SIMD_INLINE void load_bins(const float* ccs, simd::float8& re, simd::float8& im)
{
    const simd::float8 first = simd::load(ccs);                                         // bins 0 1 2 3
    const simd::float8 second = simd::load(ccs + 8);                                    // bins 4 5 6 7
    const simd::float8 low = simd::shuffle<0, 1, 2, 3, 8, 9, 10, 11>(first, second);    // bins 0 1 4 5
    const simd::float8 high = simd::shuffle<4, 5, 6, 7, 12, 13, 14, 15>(first, second); // bins 2 3 6 7
    re = simd::shuffle<0, 2, 8, 10, 4, 6, 12, 14>(low, high);
    im = simd::shuffle<1, 3, 9, 11, 5, 7, 13, 15>(low, high);
}

template <typename T>
VQ_SIMD_INLINE void store_bins(T* ccs, T re, T im)
{
    ccs[0] = re;
    ccs[1] = im;
}
VQ_SIMD_INLINE void store_bins(double* ccs, simd::double2 re, simd::double2 im)
{
    simd::store(ccs, simd::shuffle<0, 2>(re, im));
    simd::store(ccs + 2, simd::shuffle<1, 3>(re, im));
}
VQ_SIMD_INLINE void store_bins(float* ccs, simd::float4 re, simd::float4 im)
{
    simd::store(ccs, simd::shuffle<0, 4, 1, 5>(re, im));
    simd::store(ccs + 4, simd::shuffle<2, 6, 3, 7>(re, im));
}
VQ_SIMD_INLINE void store_bins(double* ccs, simd::double4 re, simd::double4 im)
{
    const simd::double4 even = simd::shuffle<0, 4, 2, 6>(re, im); // r0 i0 r2 i2
    const simd::double4 odd = simd::shuffle<1, 5, 3, 7>(re, im);  // r1 i1 r3 i3
    simd::store(ccs, simd::shuffle<0, 1, 4, 5>(even, odd));
    simd::store(ccs + 4, simd::shuffle<2, 3, 6, 7>(even, odd));
}
VQ_SIMD_INLINE void store_bins(float* ccs, simd::float8 re, simd::float8 im)
{
    const simd::float8 low = simd::shuffle<0, 8, 1, 9, 4, 12, 5, 13>(re, im);    // bins 0 1 4 5
    const simd::float8 high = simd::shuffle<2, 10, 3, 11, 6, 14, 7, 15>(re, im); // bins 2 3 6 7
    simd::store(ccs, simd::shuffle<0, 1, 2, 3, 8, 9, 10, 11>(low, high));
    simd::store(ccs + 8, simd::shuffle<4, 5, 6, 7, 12, 13, 14, 15>(low, high));
}

template <typename V, typename T>
VQ_SIMD_INLINE V load_weights(const T* weights)
{
    if constexpr (std::is_same_v<V, T>)
        return *weights;
    else
        return simd::load_as<V>(weights);
}

// atan(x) = x + x·z·P(z), z = x², for |x| ≤ tan(π/8): Chebyshev fits of
// (atan(x) − x)/x³ in z, within 1.1 units in the last place of T.
template <typename T>
struct ArctangentSeries;
template <>
struct ArctangentSeries<double>
{
    static constexpr std::size_t count = 11;
    static constexpr double coefficients[count] = {
        -3.33333333333333315e-01, 1.99999999999955241e-01, -1.42857142846671559e-01, 1.11111110152988912e-01,
        -9.09090457966324761e-02, 7.69218322384741249e-02, -6.66451188941165340e-02, 5.85815263410449094e-02,
        -5.08546884155721482e-02, 3.92322036071413166e-02, -1.91775496363378074e-02};
};
template <>
struct ArctangentSeries<float>
{
    static constexpr std::size_t count = 5;
    static constexpr float coefficients[count] = {-3.333333176e-01f, 1.999954048e-01f, -1.426395560e-01f,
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
VQ_SIMD_INLINE V absolute_angle(V y, V x)
{
    using C = Constants<T>;
    using Series = ArctangentSeries<T>;
    const V zero = splat<T, V>(T(0));
    const V ax = magnitude(x);
    const V smaller = minimum(ax, y);
    const V larger = maximum(ax, y);
    // Above tan(π/8): atan(q) = π/4 + atan((q − 1)/(q + 1)) with q = smaller/larger.
    const auto reduced = smaller > splat<T, V>(C::tanEighthPi) * larger;
    const V q = select(reduced, smaller - larger, smaller) / select(reduced, smaller + larger, larger);
    const V z = q * q;
    V p = splat<T, V>(Series::coefficients[Series::count - 1]);
    for (std::size_t j = Series::count - 1; j-- > 0;)
        p = p * z + splat<T, V>(Series::coefficients[j]);
    const V series = q + q * z * p;
    V angle = select(reduced, splat<T, V>(C::quarterPi) + series, series);
    angle = select(larger > zero, angle, zero);
    angle = select(y > ax, splat<T, V>(C::halfPi) - angle, angle);
    return select(x < zero, splat<T, V>(C::pi) - angle, angle);
}

/** The centre of one lane of bins from the similarity and nearest-point rules. */
template <typename T, typename V>
VQ_SIMD_INLINE void centre_of_bins(V lr, V li, V rr, V ri, V weight, V& cr, V& ci)
{
    const V zero = splat<T, V>(T(0));
    const V one = splat<T, V>(T(1));
    const V exponent = splat<T, V>(static_cast<T>(similarityExponent));

    const V leftMagnitude = square_root(lr * lr + li * li);
    const V rightMagnitude = square_root(rr * rr + ri * ri);
    const V magnitudeSum = leftMagnitude + rightMagnitude;
    const V balance = select(magnitudeSum > zero, (leftMagnitude - rightMagnitude) / magnitudeSum, zero);
    const V levelSimilarity = one - magnitude(balance);

    // L·conj(R): its argument is the phase difference of L and R.
    const V dot = lr * rr + li * ri;
    const V cross = li * rr - lr * ri;
    const V phaseSimilarity = one - absolute_angle<T>(magnitude(cross), dot) * splat<T, V>(Constants<T>::inversePi);

    static_assert(similarityExponent == 0.5, "v^(1/e) is formed as v·v");
    const V v = phaseSimilarity * levelSimilarity;
    const V similarity = to_single_precision(v * v * (one - exponent) + exponent);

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

/** The centre of the bins of one lane, from `bin` on. */
template <typename T, typename V>
VQ_SIMD_INLINE void estimate_lane(const T* left, const T* right, const T* binWeights, T* centre, std::size_t bin)
{
    V lr, li, rr, ri, cr, ci;
    load_bins(left + 2 * bin, lr, li);
    load_bins(right + 2 * bin, rr, ri);
    const V weight = load_weights<V>(binWeights + bin);
    centre_of_bins<T>(lr, li, rr, ri, weight, cr, ci);
    store_bins(centre + 2 * bin, cr, ci);
}

/** Bins from `first` on, one vector of them at a time, while a whole vector fits below `binCount`; then one at a time.
 */
template <typename T>
struct CentreBins
{
    template <simd::Form F>
    static VQ_SIMD_INLINE void run(const T* left, const T* right, const T* binWeights, T* centre, std::size_t first,
                                   std::size_t binCount) noexcept
    {
        using V = simd::Wide<T, F>;
        std::size_t k = first;
        for (; k + simd::lane_count<V> <= binCount; k += simd::lane_count<V>)
            estimate_lane<T, V>(left, right, binWeights, centre, k);
        for (; k < binCount; ++k)
            estimate_lane<T, T>(left, right, binWeights, centre, k);
    }
};

} // namespace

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
    simd::run<CentreBins<T>>(left, right, binWeights, centre, midEnd, binCount);
}

template void estimateCentre<float>(const float*, const float*, const float*, float*, std::size_t,
                                    std::size_t) noexcept;
template void estimateCentre<double>(const double*, const double*, const double*, double*, std::size_t,
                                     std::size_t) noexcept;

} // namespace vq::orvane
