#pragma once

// The per-bin rule of estimateCentre, written once for any "lane" type V: T
// itself (one bin, bool masks) or a vector register holding several bins.
// Only CentreEstimate.cpp and CentreEstimateAvx.cpp include this file; each
// gives its own copy internal linkage and supplies, before including it, the
// lane operations for its types: + − × ÷ and comparisons, select(mask, a, b),
// sqrtOf, absOf, minOf, maxOf, toSinglePrecision, loadBins, storeBins and
// loadWeights (see CentreEstimate.cpp). Every operation maps to one IEEE
// operation per lane, so a bin gives the same result in every lane type.
//
// Nothing here may pull in library code that the compiler could emit out of
// line: the AVX translation unit compiles all of this for AVX.

#include <cstddef>

#include "vq/orvane/CentreEstimate.h"

namespace vq::orvane {

namespace {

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
inline V absoluteAngle(V y, V x)
{
    using C = Constants<T>;
    using Series = ArctangentSeries<T>;
    const V ax = absOf(x);
    const V smaller = minOf(ax, y);
    const V larger = maxOf(ax, y);
    // Above tan(π/8): atan(q) = π/4 + atan((q − 1)/(q + 1)) with q = smaller/larger.
    const auto reduced = smaller > V(C::tanEighthPi) * larger;
    const V q = select(reduced, smaller - larger, smaller) / select(reduced, smaller + larger, larger);
    const V z = q * q;
    V p(Series::coefficients[Series::count - 1]);
    for (std::size_t j = Series::count - 1; j-- > 0;)
        p = p * z + V(Series::coefficients[j]);
    const V series = q + q * z * p;
    V angle = select(reduced, V(C::quarterPi) + series, series);
    angle = select(larger > V(T(0)), angle, V(T(0)));
    angle = select(y > ax, V(C::halfPi) - angle, angle);
    return select(x < V(T(0)), V(C::pi) - angle, angle);
}

/** The centre of one lane of bins from the similarity and nearest-point rules. */
template <typename T, typename V>
inline void centreOfBins(V lr, V li, V rr, V ri, V weight, V& cr, V& ci)
{
    const V zero(T(0));
    const V one(T(1));
    const V exponent(static_cast<T>(similarityExponent));

    const V leftMagnitude = sqrtOf(lr * lr + li * li);
    const V rightMagnitude = sqrtOf(rr * rr + ri * ri);
    const V magnitudeSum = leftMagnitude + rightMagnitude;
    const V balance = select(magnitudeSum > zero, (leftMagnitude - rightMagnitude) / magnitudeSum, zero);
    const V levelSimilarity = one - absOf(balance);

    // L·conj(R): its argument is the phase difference of L and R.
    const V dot = lr * rr + li * ri;
    const V cross = li * rr - lr * ri;
    const V phaseSimilarity = one - absoluteAngle<T>(absOf(cross), dot) * V(Constants<T>::inversePi);

    static_assert(similarityExponent == 0.5, "v^(1/e) is formed as v·v");
    const V v = phaseSimilarity * levelSimilarity;
    const V similarity = toSinglePrecision(v * v * (one - exponent) + exponent);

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
inline void estimateLane(const T* left, const T* right, const T* binWeights, T* centre, std::size_t bin)
{
    V lr, li, rr, ri, weight, cr, ci;
    loadBins(left + 2 * bin, lr, li);
    loadBins(right + 2 * bin, rr, ri);
    loadWeights(binWeights + bin, weight);
    centreOfBins<T>(lr, li, rr, ri, weight, cr, ci);
    storeBins(centre + 2 * bin, cr, ci);
}

/**
 * The centre of whole groups of Lanes::width bins (Lanes::Type holding one
 * group) from bin `first` while a group fits in `binCount`. Returns the first
 * bin left over.
 */
template <typename T, typename Lanes>
inline std::size_t estimateGroups(const T* left, const T* right, const T* binWeights, T* centre, std::size_t first,
                                  std::size_t binCount)
{
    std::size_t k = first;
    for (; k + Lanes::width <= binCount; k += Lanes::width)
        estimateLane<T, typename Lanes::Type>(left, right, binWeights, centre, k);
    return k;
}

} // namespace

} // namespace vq::orvane
