#include "vq/orvane/GainCurve.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::orvane {

namespace {

// Lanes of 32 bytes, or of 64 in the AVX-512 form (vq/simd/Vector.h).
using simd::bit_cast;
using simd::splat;

/**
 * c[First] + c[First + 1]·x + … + c[First + Count − 1]·x^(Count − 1) by
 * Estrin's scheme: the lower half of the terms plus the upper half times a
 * power of two of x, recursively, so the chain of dependent operations grows
 * with log2 Count rather than Count. powers[j] holds x^(2^j).
 */
template <typename V, std::size_t First, std::size_t Count, typename C, std::size_t N>
VQ_SIMD_INLINE V estrin(const C (&c)[N], const V* powers)
{
    if constexpr (Count == 1)
        return V{} + c[First];
    else
    {
        constexpr std::size_t level = Count > 8 ? 3 : (Count > 4 ? 2 : (Count > 2 ? 1 : 0));
        constexpr std::size_t half = std::size_t(1) << level;
        return estrin<V, First, half>(c, powers) + estrin<V, First + half, Count - half>(c, powers) * powers[level];
    }
}

/** c[0] + c[1]·x + … + c[N − 1]·x^(N − 1), N ≤ 16. */
template <typename V, typename C, std::size_t N>
VQ_SIMD_INLINE V polynomial(V x, const C (&c)[N])
{
    static_assert(N >= 1 && N <= 16, "four powers of x cover up to 16 terms");
    V powers[4];
    powers[0] = x;
    powers[1] = x * x;
    powers[2] = powers[1] * powers[1];
    powers[3] = powers[2] * powers[2];
    return estrin<V, 0, N>(c, powers);
}

// ---- Double: x^y = e^(y·ln x), within 4 + |y·ln x| units of double ----

// ln 2 split so that k·lnTwoHigh is exact for |k| < 2^20.
constexpr double lnTwoHigh = 6.93147180369123816490e-01;
constexpr double lnTwoLow = 1.90821492927058770002e-10;

// ln m = 2·atanh(s) = 2s·(1 + s²/3 + s⁴/5 + …) to s^23 (remainder below 2^−60
// of ln m for |s| ≤ 0.1716); e^r to r^13 (remainder below 2^−57 for |r| ≤ ln 2/2).
constexpr double atanhSeries[12] = {1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0,  1.0 / 11.0,
                                    1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0, 1.0 / 21.0, 1.0 / 23.0};
constexpr double expSeries[14] = {1.0,
                                  1.0,
                                  1.0 / 2.0,
                                  1.0 / 6.0,
                                  1.0 / 24.0,
                                  1.0 / 120.0,
                                  1.0 / 720.0,
                                  1.0 / 5040.0,
                                  1.0 / 40320.0,
                                  1.0 / 362880.0,
                                  1.0 / 3628800.0,
                                  1.0 / 39916800.0,
                                  1.0 / 479001600.0,
                                  1.0 / 6227020800.0};

/** The integer lanes of the same width as the floating-point lanes V. */
template <typename V>
struct Bits;
template <>
struct Bits<simd::double4>
{
    using Signed = simd::int64x4;
    using Unsigned = simd::uint64x4;
};
template <>
struct Bits<simd::double8>
{
    using Signed = simd::int64x8;
    using Unsigned = simd::uint64x8;
};
template <>
struct Bits<simd::float8>
{
    using Signed = simd::int32x8;
};
template <>
struct Bits<simd::float16>
{
    using Signed = simd::int32x16;
};

/** ln x for finite x ≥ 1: x = 2^e·m with √½ ≤ m < √2, s = (m − 1)/(m + 1), |s| ≤ 0.1716. */
template <typename D>
VQ_SIMD_INLINE D logarithm(D x)
{
    using Unsigned = typename Bits<D>::Unsigned;
    const Unsigned b = bit_cast<Unsigned>(x);
    // The biased exponent as a double: its bits placed in the mantissa of 2^52.
    const double twoTo52 = 4503599627370496.0;
    const D biased = bit_cast<D>((b >> 52) | bit_cast<Unsigned>(splat<D>(twoTo52))) - twoTo52;
    const D mantissa = bit_cast<D>((b & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
    const auto high = mantissa > 1.4142135623730951;
    const D m = high ? mantissa * 0.5 : mantissa;
    const D e = biased - 1023.0 + (high ? splat<D>(1.0) : splat<D>(0.0));
    const D s = (m - 1.0) / (m + 1.0);
    const D lnM = (s + s) * polynomial(s * s, atanhSeries);
    return e * lnTwoHigh + (e * lnTwoLow + lnM);
}

/**
 * e^z: z = k·ln 2 + r with k the nearest integer to z/ln 2 and |r| ≤ ln 2/2,
 * e^r by its series, times 2^k. Below −708.3 (no normal double) 0, above
 * 709.7 infinity.
 */
template <typename D>
VQ_SIMD_INLINE D exponential(D z)
{
    using Unsigned = typename Bits<D>::Unsigned;
    const double shifter = 6755399441055744.0; // 1.5·2^52: adding it rounds to an integer in the low bits
    const D clamped = z < -708.3 ? splat<D>(-708.3) : (z > 709.7 ? splat<D>(709.7) : z);
    const D shifted = clamped * 1.4426950408889634 + shifter;
    const D k = shifted - shifter;
    const D r = (clamped - k * lnTwoHigh) - k * lnTwoLow;
    // 2^k from k's bits in the low half of `shifted`.
    const Unsigned exponent = ((bit_cast<Unsigned>(shifted) - bit_cast<Unsigned>(splat<D>(shifter))) + 1023) << 52;
    const D result = polynomial(r, expSeries) * bit_cast<D>(exponent);
    return z < -708.3 ? splat<D>(0.0) : (z > 709.7 ? splat<D>(__builtin_inf()) : result);
}

template <typename D>
VQ_SIMD_INLINE D power_double(D x, D y)
{
    return exponential(y * logarithm(x));
}

// ---- Float: x^y = 2^(y·log2 x) in single precision, within 2 units of float ----

// log2 m = s·(2/ln 2)·(1 + s²/3 + s⁴/5 + s⁶/7 + s⁸/9) (remainder below 2^−29
// for |s| ≤ 0.1716); 2^f = Σ (f·ln 2)^n/n! to n = 7 (remainder below 2^−27
// for |f| ≤ 1/2).
constexpr float log2Series[5] = {2.885390081777927f, 0.9617966939259756f, 0.5770780163555854f, 0.41219858311113244f,
                                 0.3205988979753252f};
constexpr float exp2Series[8] = {1.0f,
                                 0.6931471805599453f,
                                 0.2402265069591007f,
                                 0.05550410866482158f,
                                 0.009618129107628477f,
                                 0.0013333558146428443f,
                                 0.00015403530393381608f,
                                 1.5252733804059841e-05f};

/** 2^k as a float for −126 ≤ k ≤ 127. */
template <typename F>
VQ_SIMD_INLINE F two_to(typename Bits<F>::Signed k)
{
    return bit_cast<F>((k + 127) << 23);
}

/**
 * For finite x ≥ 1. x = 2^e·m with √½ ≤ m < √2. The exponent's share y·e is
 * kept exact by splitting y into a head of 12 significant bits (y_h·e is
 * exact, |e| < 256) and a tail; whole powers of two are taken out of y_h·e
 * first and out of the rest next, each difference exact, so only the small
 * remainder f (|f| ≤ 1/2) carries rounding into 2^f.
 */
template <typename F>
VQ_SIMD_INLINE F power_float(F x, F y)
{
    using Int = typename Bits<F>::Signed;
    const Int b = bit_cast<Int>(x);
    const F mantissa = bit_cast<F>((b & 0x007FFFFF) | 0x3F800000);
    const Int high = mantissa > 1.41421356f;
    const F m = high ? mantissa * 0.5f : mantissa;
    const F e = __builtin_convertvector((b >> 23) - 127 - high, F);
    const F s = (m - 1.0f) / (m + 1.0f);
    const F log2M = s * polynomial(s * s, log2Series);

    const F yHead = bit_cast<F>(bit_cast<Int>(y) & static_cast<std::int32_t>(0xFFFFF000u));
    const F yTail = y - yHead;
    const F exact = yHead * e;
    const F rest = yTail * e + y * log2M;
    // Rounding to integers by adding and removing 1.5·2^23; beyond ±192 the result is 0 or infinite anyway.
    const float shifter = 12582912.0f;
    const F wide = exact < -192.0f ? F{} - 192.0f : (exact > 192.0f ? F{} + 192.0f : exact);
    const F whole = (wide + shifter) - shifter;
    const F fraction = (wide - whole) + rest;
    const F carry = (fraction + shifter) - shifter;
    const F f = fraction - carry;
    const F mantissaPart = polynomial(f, exp2Series);
    // Beyond 2^130 the float result is infinite, below 2^−152 it is 0.
    const F exponent = whole + carry;
    const Int k =
        __builtin_convertvector(exponent < -152.0f ? F{} - 152.0f : (exponent > 130.0f ? F{} + 130.0f : exponent), Int);
    const Int half = k >> 1;
    return mantissaPart * two_to<F>(half) * two_to<F>(k - half);
}

template <typename T, typename V>
VQ_SIMD_INLINE V power(V x, V y)
{
    if constexpr (std::is_same_v<T, double>)
        return power_double(x, y);
    else
        return power_float(x, y);
}

template <typename T>
struct GainCurveKernel
{
    static constexpr bool hasAvx512Form = true;

    template <typename V>
    static VQ_SIMD_INLINE V load(const T* p)
    {
        return simd::load_as<V>(p);
    }

    /** A moving ramp at positions `next`: start + next·step, then the target from `end` on. */
    template <typename V>
    static VQ_SIMD_INLINE V glide(GainCurveRamp<T> ramp, V next)
    {
        const V moving = ramp.start + next * ramp.step;
        return next < ramp.end ? moving : V{} + ramp.target;
    }

    template <typename V>
    static VQ_SIMD_INLINE V lanes(const T* envelope, const T* index, GainCurveRamp<T> threshold,
                                  GainCurveRamp<T> inverseRatio)
    {
        const V e = load<V>(envelope);
        const V next = load<V>(index) + T(1);
        const V theta = threshold.moves ? glide(threshold, next) : V{} + threshold.start;
        const auto above = e > theta;
        // Envelopes all at or below the threshold: gains of exactly 1.
        std::uint64_t words[sizeof above / 8];
        std::memcpy(words, &above, sizeof words);
        std::uint64_t any = 0;
        for (std::uint64_t w : words)
            any |= w;
        if (any == 0)
            return V{} + T(1);
        const V rho = inverseRatio.moves ? glide(inverseRatio, next) : V{} + inverseRatio.start;
        // Formed in T as the scalar curve would; at or below the threshold the base is 1, whose
        // power is exactly 1.
        const V base = above ? e / theta : V{} + T(1);
        return power<T>(base, rho - T(1));
    }

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(const T* envelope, const T* index, std::size_t length, GainCurveRamp<T> threshold,
                                   GainCurveRamp<T> inverseRatio, T* gain) noexcept
    {
        using V = simd::FormVector<T, F>;
        constexpr std::size_t count = simd::lane_count<V>;
        std::size_t k = 0;
        for (; k + count <= length; k += count)
        {
            const V g = lanes<V>(envelope + k, index + k, threshold, inverseRatio);
            std::memcpy(gain + k, &g, sizeof g);
        }
        if (k == length)
            return;
        // The last samples through the same lanes, padded.
        T envelopes[count] = {};
        T indices[count];
        T gains[count];
        std::copy(envelope + k, envelope + length, envelopes);
        for (std::size_t j = 0; j < count; ++j)
            indices[j] = index[k] + T(j);
        const V g = lanes<V>(envelopes, indices, threshold, inverseRatio);
        std::memcpy(gains, &g, sizeof g);
        std::copy(gains, gains + (length - k), gain + k);
    }
};

} // namespace

template <typename T>
void gain_curve(const T* envelope, const T* index, std::size_t length, GainCurveRamp<T> threshold,
                GainCurveRamp<T> inverseRatio, T* gain) noexcept
{
    simd::run<GainCurveKernel<T>>(envelope, index, length, threshold, inverseRatio, gain);
}

template void gain_curve<float>(const float*, const float*, std::size_t, GainCurveRamp<float>, GainCurveRamp<float>,
                                float*) noexcept;
template void gain_curve<double>(const double*, const double*, std::size_t, GainCurveRamp<double>,
                                 GainCurveRamp<double>, double*) noexcept;

} // namespace vq::orvane
