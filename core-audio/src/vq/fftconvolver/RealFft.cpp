#include "vq/fftconvolver/RealFft.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::fftconvolver {

namespace {

// Complex values are processed as vectors of interleaved (re, im) doubles
// (vq/simd/Vector.h): double2 holds one value, double4 two, double8 four. Every operation
// rounds exactly as the scalar formula it stands for, so neither the vector
// width nor the instruction-set form (vq/simd/Dispatch.h) changes any result.

using simd::double2;
using simd::double4;
using mask2 = simd::int64x2;
using mask4 = simd::int64x4;
using simd::double8;

constexpr std::int64_t signBit = static_cast<std::int64_t>(0x8000000000000000ull);

template <typename V>
VQ_SIMD_INLINE V load(const double* p)
{
    return simd::load_as<V>(p);
}

using simd::store;

template <typename V>
VQ_SIMD_INLINE V broadcast(double x)
{
    return simd::splat<V>(x);
}

// What depends on the vector width: masks and shuffles.
template <typename V>
struct Lanes;

template <>
struct Lanes<double2>
{
    using Mask = mask2;
    /** Complex values per vector. */
    static constexpr std::size_t values = 1;
    static constexpr Mask realSigns = {signBit, 0};
    static constexpr Mask imaginarySigns = {0, signBit};

    /** Real and imaginary parts exchanged in every value. */
    static VQ_SIMD_INLINE double2 swapped(double2 v) { return simd::shuffle<1, 0>(v, v); }
    /** The values in reverse order. */
    static VQ_SIMD_INLINE double2 reversed(double2 v) { return v; }
    /** Value j holds x[j] in both parts. */
    static VQ_SIMD_INLINE double2 spread_ascending(const double* x) { return broadcast<double2>(x[0]); }
    /** Value j holds x[−j] in both parts. */
    static VQ_SIMD_INLINE double2 spread_descending(const double* x) { return broadcast<double2>(x[0]); }
};

// Sign flips by bit operations: exact, and cheaper than multiplying by ±1.
template <typename V>
VQ_SIMD_INLINE V flip_signs(V v, typename Lanes<V>::Mask signs)
{
    return reinterpret_cast<V>(reinterpret_cast<typename Lanes<V>::Mask>(v) ^ signs);
}

// (re, −im)
template <typename V>
VQ_SIMD_INLINE V conjugate(V v)
{
    return flip_signs(v, Lanes<V>::imaginarySigns);
}

// i·v = (−im, re)
template <typename V>
VQ_SIMD_INLINE V times_i(V v)
{
    return flip_signs(Lanes<V>::swapped(v), Lanes<V>::realSigns);
}

// Twiddles w = (wr, wi) laid out for w·z = z·(wr, wr) + swap(z)·(−wi, wi),
// that is (wr·zr − wi·zi, wr·zi + wi·zr).
template <typename V>
struct Twiddle
{
    V re;
    V im;

    VQ_SIMD_INLINE Twiddle(V realParts, V imaginaryParts)
        : re(realParts), im(flip_signs(imaginaryParts, Lanes<V>::realSigns))
    {}
    VQ_SIMD_INLINE Twiddle(double wr, double wi) : Twiddle(broadcast<V>(wr), broadcast<V>(wi)) {}

    VQ_SIMD_INLINE V operator*(V z) const { return z * re + Lanes<V>::swapped(z) * im; }
};

// The sums and differences of radix-4 butterflies on the values u0 … u3 at
// p, p + s, p + 2s and p + 3s (s in doubles), before twiddles:
// x0 = u0 + u1, x1 = u0 − u1, x2 = u2 + u3, x3i = i·(u2 − u3).
template <typename V>
struct Butterfly
{
    V x0, x1, x2, x3i;

    VQ_SIMD_INLINE Butterfly(V u0, V u1, V u2, V u3) : x0(u0 + u1), x1(u0 - u1), x2(u2 + u3), x3i(times_i(u2 - u3)) {}
    VQ_SIMD_INLINE Butterfly(const double* p, std::size_t s)
        : Butterfly(load<V>(p), load<V>(p + s), load<V>(p + 2 * s), load<V>(p + 3 * s))
    {}
};

template <bool Conjugate, typename V>
VQ_SIMD_INLINE V conjugate_if(V v)
{
    return Conjugate ? conjugate(v) : v;
}

// Group 0: all twiddles 1. Conjugate negates the imaginary part of every
// output (the inverse real transform's last pass).
template <typename V, bool Conjugate = false>
VQ_SIMD_INLINE void butterfly_unit(double* p, std::size_t s)
{
    const Butterfly<V> b(p, s);
    store(p, conjugate_if<Conjugate>(b.x0 + b.x2));
    store(p + s, conjugate_if<Conjugate>(b.x1 + b.x3i));
    store(p + 2 * s, conjugate_if<Conjugate>(b.x0 - b.x2));
    store(p + 3 * s, conjugate_if<Conjugate>(b.x1 - b.x3i));
}

// Group 1: w1 = e^{iπ/4} = h·(1 + i), w2 = i, w3 = e^{3iπ/4} = h·(i − 1).
template <typename V>
VQ_SIMD_INLINE void butterfly_eighth(double* p, std::size_t s, V h)
{
    const Butterfly<V> b(p, s);
    const V y1 = b.x1 + b.x3i;
    const V y3 = b.x1 - b.x3i;
    store(p, b.x0 + b.x2);
    store(p + s, h * (y1 + times_i(y1)));
    store(p + 2 * s, times_i(b.x0 - b.x2));
    store(p + 3 * s, h * (times_i(y3) - y3));
}

template <typename V>
struct Twiddles
{
    Twiddle<V> w1, w2, w3;
};

template <typename V>
VQ_SIMD_INLINE void butterfly_twiddled(double* p, std::size_t s, const Twiddles<V>& w)
{
    const Butterfly<V> b(p, s);
    store(p, b.x0 + b.x2);
    store(p + s, w.w1 * (b.x1 + b.x3i));
    store(p + 2 * s, w.w2 * (b.x0 - b.x2));
    store(p + 3 * s, w.w3 * (b.x1 - b.x3i));
}

// Twiddles of the even group 2k and the odd group 2k + 1 (k ≥ 1): w1 is pair
// 2k resp. 2k + 1 of the table, w2 is pair k resp. i times pair k, and w3 is
// formed from them as (Re w1 − 2·Im w2·Im w1, 2·Im w2·Re w1 − Im w1).
template <typename V>
VQ_SIMD_INLINE Twiddles<V> group_twiddles(double w1r, double w1i, double w2r, double w2i)
{
    return {Twiddle<V>(w1r, w1i), Twiddle<V>(w2r, w2i), Twiddle<V>(w1r - 2 * w2i * w1i, 2 * w2i * w1r - w1i)};
}

template <typename V>
VQ_SIMD_INLINE Twiddles<V> even_group_twiddles(const double* trigTable, std::size_t k)
{
    return group_twiddles<V>(trigTable[4 * k], trigTable[4 * k + 1], trigTable[2 * k], trigTable[2 * k + 1]);
}

template <typename V>
VQ_SIMD_INLINE Twiddles<V> odd_group_twiddles(const double* trigTable, std::size_t k)
{
    return group_twiddles<V>(trigTable[4 * k + 2], trigTable[4 * k + 3], -trigTable[2 * k + 1], trigTable[2 * k]);
}

// A radix-4 pass of span `span` doubles, as many butterflies at a time as a
// vector holds values (the span must hold a multiple of that many values).
template <typename V>
VQ_SIMD_INLINE void radix4_pass(std::size_t n, std::size_t span, double* data, const double* trigTable)
{
    constexpr std::size_t step = 2 * Lanes<V>::values;
    const std::size_t group = 4 * span;
    for (std::size_t j = 0; j < span; j += step)
        butterfly_unit<V>(data + j, span);
    const V h = broadcast<V>(trigTable[2]);
    for (std::size_t j = group; j < group + span; j += step)
        butterfly_eighth<V>(data + j, span, h);
    std::size_t k = 0;
    for (std::size_t start = 2 * group; start < n; start += 2 * group)
    {
        ++k;
        const Twiddles<V> even = even_group_twiddles<V>(trigTable, k);
        for (std::size_t j = start; j < start + span; j += step)
            butterfly_twiddled<V>(data + j, span, even);
        const Twiddles<V> odd = odd_group_twiddles<V>(trigTable, k);
        for (std::size_t j = start + group; j < start + group + span; j += step)
            butterfly_twiddled<V>(data + j, span, odd);
    }
}

// The last pass of the complex transform, with unit twiddles, over the span l
// (in doubles) the earlier passes left.
template <typename V, bool Conjugate>
VQ_SIMD_INLINE void last_pass(std::size_t n, std::size_t l, double* a)
{
    constexpr std::size_t step = 2 * Lanes<V>::values;
    if (4 * l == n)
    {
        for (std::size_t j = 0; j < l; j += step)
            butterfly_unit<V, Conjugate>(a + j, l);
    }
    else
    {
        for (std::size_t j = 0; j < l; j += step)
        {
            const V u0 = load<V>(a + j);
            const V u1 = load<V>(a + j + l);
            const V sum = u0 + u1;
            const V difference = u0 - u1;
            store(a + j, conjugate_if<Conjugate>(sum));
            store(a + j + l, conjugate_if<Conjugate>(difference));
        }
    }
}

// The real split steps work on bin k and its mirror bin n/2 − k together,
// several k at a time: A holds bins k, k + 1, … (pairs at a + 2k on), B the
// mirror bins n/2 − k, n/2 − k − 1, … (pairs at a + n − 2k downwards), and
// the twiddles are w = (0.5 − c[n/4 − k], c[k]) with c the half-cosines.
template <typename V>
VQ_SIMD_INLINE V load_mirrored(const double* p)
{
    return Lanes<V>::reversed(load<V>(p - 2 * (Lanes<V>::values - 1)));
}

template <typename V>
VQ_SIMD_INLINE void store_mirrored(double* p, V v)
{
    store(p - 2 * (Lanes<V>::values - 1), Lanes<V>::reversed(v));
}

template <typename V>
VQ_SIMD_INLINE Twiddle<V> split_twiddle(const double* c, std::size_t quarter, std::size_t k, double sign)
{
    return Twiddle<V>(0.5 - Lanes<V>::spread_descending(c + quarter - k), sign * Lanes<V>::spread_ascending(c + k));
}

// Forward split step over bins first … last − 1 (a whole number of vectors):
// turns the complex transform of the n/2 pairs into the packed real
// spectrum: y = w·(A − conj B), A −= y, B += conj y.
template <typename V>
VQ_SIMD_INLINE void forward_split(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
{
    const std::size_t quarter = n / 4;
    for (std::size_t k = first; k < last; k += Lanes<V>::values)
    {
        double* pa = a + 2 * k;
        double* pb = a + n - 2 * k;
        const V u = load<V>(pa);
        const V v = load_mirrored<V>(pb);
        const V y = split_twiddle<V>(c, quarter, k, 1.0) * (u - conjugate(v));
        store(pa, u - y);
        store_mirrored(pb, v + conjugate(y));
    }
}

// The inverse split step over the same bins:
// y = conj(w)·(A − conj B), A = conj(A − y), B = y + conj B.
template <typename V>
VQ_SIMD_INLINE void inverse_split(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
{
    const std::size_t quarter = n / 4;
    for (std::size_t k = first; k < last; k += Lanes<V>::values)
    {
        double* pa = a + 2 * k;
        double* pb = a + n - 2 * k;
        const V u = load<V>(pa);
        const V v = load_mirrored<V>(pb);
        const V y = split_twiddle<V>(c, quarter, k, -1.0) * (u - conjugate(v));
        store(pa, conjugate(u - y));
        store_mirrored(pb, y + conjugate(v));
    }
}

// Two values per vector.
template <int... Indices>
VQ_SIMD_INLINE double4 shuffled(double4 v)
{
    return simd::shuffle<Indices...>(v, v);
}

template <>
struct Lanes<double4>
{
    using Mask = mask4;
    static constexpr std::size_t values = 2;
    static constexpr Mask realSigns = {signBit, 0, signBit, 0};
    static constexpr Mask imaginarySigns = {0, signBit, 0, signBit};

    static VQ_SIMD_INLINE double4 swapped(double4 v) { return shuffled<1, 0, 3, 2>(v); }
    static VQ_SIMD_INLINE double4 reversed(double4 v) { return shuffled<2, 3, 0, 1>(v); }
    static VQ_SIMD_INLINE double4 spread_ascending(const double* x)
    {
        const double2 v = load<double2>(x);
        return double4{v[0], v[0], v[1], v[1]};
    }
    static VQ_SIMD_INLINE double4 spread_descending(const double* x)
    {
        const double2 v = load<double2>(x - 1);
        return double4{v[1], v[1], v[0], v[0]};
    }
};

// Four values per vector: the AVX-512 form.
template <>
struct Lanes<double8>
{
    using Mask = simd::int64x8;
    static constexpr std::size_t values = 4;
    static constexpr Mask realSigns = {signBit, 0, signBit, 0, signBit, 0, signBit, 0};
    static constexpr Mask imaginarySigns = {0, signBit, 0, signBit, 0, signBit, 0, signBit};

    static VQ_SIMD_INLINE double8 swapped(double8 v) { return simd::shuffle<1, 0, 3, 2, 5, 4, 7, 6>(v, v); }
    static VQ_SIMD_INLINE double8 reversed(double8 v) { return simd::shuffle<6, 7, 4, 5, 2, 3, 0, 1>(v, v); }
    static VQ_SIMD_INLINE double8 spread_ascending(const double* x)
    {
        const double4 v = load<double4>(x);
        return double8{v[0], v[0], v[1], v[1], v[2], v[2], v[3], v[3]};
    }
    static VQ_SIMD_INLINE double8 spread_descending(const double* x)
    {
        const double4 v = load<double4>(x - 3);
        return double8{v[3], v[3], v[2], v[2], v[1], v[1], v[0], v[0]};
    }
};

// The first pass has one butterfly per group of four values, so its
// two-value form puts groups 2k and 2k + 1 side by side: value i of group 2k at p + 2i, of
// group 2k + 1 at p + 8 + 2i.
VQ_SIMD_INLINE double4 load_groups(const double* p)
{
    const double2 even = load<double2>(p);
    const double2 odd = load<double2>(p + 8);
    return double4{even[0], even[1], odd[0], odd[1]};
}

VQ_SIMD_INLINE void store_groups(double* p, double4 v)
{
    store(p, double2{v[0], v[1]});
    store(p + 8, double2{v[2], v[3]});
}

// The twiddles held as values (wr, wi) in w, laid out for multiplication.
VQ_SIMD_INLINE Twiddle<double4> twiddle_of(double4 w)
{
    return Twiddle<double4>(shuffled<0, 0, 2, 2>(w), shuffled<1, 1, 3, 3>(w));
}

// The twiddles of groups 2k and 2k + 1 (k ≥ 1), formed lane by lane exactly
// as group_twiddles does: w1 = pairs 2k and 2k + 1, w2 = pair k and i·pair k,
// w3 = conj(w1) + 2·Im(w2)·i·w1.
VQ_SIMD_INLINE Twiddles<double4> group_pair_twiddles(const double* trigTable, std::size_t k)
{
    const double4 w1 = load<double4>(trigTable + 4 * k);
    const double2 base = load<double2>(trigTable + 2 * k);
    const double4 w2 = {base[0], base[1], -base[1], base[0]};
    const double4 w3 = conjugate(w1) + shuffled<1, 1, 3, 3>(w2) * 2.0 * times_i(w1);
    return {twiddle_of(w1), twiddle_of(w2), twiddle_of(w3)};
}

// Groups 2 and up of the first pass, two at a time.
VQ_SIMD_INLINE void first_pass_pairs(std::size_t n, double* data, const double* trigTable)
{
    for (std::size_t k = 1; 16 * k < n; ++k)
    {
        double* p = data + 16 * k;
        const Twiddles<double4> w = group_pair_twiddles(trigTable, k);
        const Butterfly<double4> b(load_groups(p), load_groups(p + 2), load_groups(p + 4), load_groups(p + 6));
        store_groups(p, b.x0 + b.x2);
        store_groups(p + 2, w.w1 * (b.x1 + b.x3i));
        store_groups(p + 4, w.w2 * (b.x0 - b.x2));
        store_groups(p + 6, w.w3 * (b.x1 - b.x3i));
    }
}

// The four-value form puts groups 4k … 4k + 3 side by side: value i of group 4k + g at
// p + 8g + 2i.
VQ_SIMD_INLINE double8 load_four_groups(const double* p)
{
    const double2 g0 = load<double2>(p), g1 = load<double2>(p + 8);
    const double2 g2 = load<double2>(p + 16), g3 = load<double2>(p + 24);
    return double8{g0[0], g0[1], g1[0], g1[1], g2[0], g2[1], g3[0], g3[1]};
}

VQ_SIMD_INLINE void store_four_groups(double* p, double8 v)
{
    store(p, double2{v[0], v[1]});
    store(p + 8, double2{v[2], v[3]});
    store(p + 16, double2{v[4], v[5]});
    store(p + 24, double2{v[6], v[7]});
}

// The twiddles of groups 4k … 4k + 3 (k ≥ 1), lane by lane as group_pair_twiddles forms those of
// pairs 2k and 2k + 1.
VQ_SIMD_INLINE Twiddles<double8> group_quad_twiddles(const double* trigTable, std::size_t k)
{
    const double8 w1 = load<double8>(trigTable + 8 * k);
    const double4 base = load<double4>(trigTable + 4 * k);
    const double8 w2 = {base[0], base[1], -base[1], base[0], base[2], base[3], -base[3], base[2]};
    const double8 w3 = conjugate(w1) + simd::shuffle<1, 1, 3, 3, 5, 5, 7, 7>(w2, w2) * 2.0 * times_i(w1);
    return {
        Twiddle<double8>(simd::shuffle<0, 0, 2, 2, 4, 4, 6, 6>(w1, w1), simd::shuffle<1, 1, 3, 3, 5, 5, 7, 7>(w1, w1)),
        Twiddle<double8>(simd::shuffle<0, 0, 2, 2, 4, 4, 6, 6>(w2, w2), simd::shuffle<1, 1, 3, 3, 5, 5, 7, 7>(w2, w2)),
        Twiddle<double8>(simd::shuffle<0, 0, 2, 2, 4, 4, 6, 6>(w3, w3), simd::shuffle<1, 1, 3, 3, 5, 5, 7, 7>(w3, w3))};
}

// Groups 4 and up of the first pass, four at a time (n ≥ 64).
VQ_SIMD_INLINE void first_pass_quads(std::size_t n, double* data, const double* trigTable)
{
    for (std::size_t k = 1; 32 * k < n; ++k)
    {
        double* p = data + 32 * k;
        const Twiddles<double8> w = group_quad_twiddles(trigTable, k);
        const Butterfly<double8> b(load_four_groups(p), load_four_groups(p + 2), load_four_groups(p + 4),
                                   load_four_groups(p + 6));
        store_four_groups(p, b.x0 + b.x2);
        store_four_groups(p + 2, w.w1 * (b.x1 + b.x3i));
        store_four_groups(p + 4, w.w2 * (b.x0 - b.x2));
        store_four_groups(p + 6, w.w3 * (b.x1 - b.x3i));
    }
}

// The kernels of the transform (vq/simd/Dispatch.h). The AVX form takes two
// values per vector wherever a pass's span allows, the AVX-512 form of the
// radix-4 passes four; the baseline form one.

struct FirstStage
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, double* data, const double* trigTable) noexcept
    {
        if constexpr (F != simd::Form::baseline)
        {
            butterfly_unit<double2>(data, 2);
            butterfly_eighth<double2>(data + 8, 2, broadcast<double2>(trigTable[2]));
            if (F == simd::Form::avx512 && n >= 64)
            {
                first_pass_pairs(32, data, trigTable); // groups 2 and 3
                first_pass_quads(n, data, trigTable);
            }
            else
                first_pass_pairs(n, data, trigTable);
        }
        else
            radix4_pass<double2>(n, 2, data, trigTable);
    }
};

struct MiddleStage
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, std::size_t span, double* data, const double* trigTable) noexcept
    {
        if (F == simd::Form::avx512 && span % 8 == 0)
            radix4_pass<double8>(n, span, data, trigTable);
        else if (F != simd::Form::baseline && span % 4 == 0)
            radix4_pass<double4>(n, span, data, trigTable);
        else
            radix4_pass<double2>(n, span, data, trigTable);
    }
};

template <bool Conjugate>
struct LastPass
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, std::size_t l, double* a) noexcept
    {
        if (F == simd::Form::avx512 && l % 8 == 0)
            last_pass<double8, Conjugate>(n, l, a);
        else if (F != simd::Form::baseline && l % 4 == 0)
            last_pass<double4, Conjugate>(n, l, a);
        else
            last_pass<double2, Conjugate>(n, l, a);
    }
};

// Bins 1 … n/4 − 1 of the split steps: the AVX-512 form takes them four at a
// time, then the AVX forms two at a time, and an odd one is left over to one
// at a time. The bins below the returned one go four at a time.
template <simd::Form F>
VQ_SIMD_INLINE std::size_t first_bin_of_pairs(std::size_t end)
{
    return F == simd::Form::avx512 && end > 4 ? (end - 1) / 4 * 4 + 1 : 1;
}

// The bins from `from` below the returned one go two at a time.
template <simd::Form F>
VQ_SIMD_INLINE std::size_t first_single_bin(std::size_t from, std::size_t end)
{
    return F != simd::Form::baseline && end > from + 1 ? end - (end - from) % 2 : from;
}

// The forward or the inverse split step over bins first … last − 1.
template <bool Inverse, typename V>
VQ_SIMD_INLINE void split(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
{
    if constexpr (Inverse)
        inverse_split<V>(n, a, c, first, last);
    else
        forward_split<V>(n, a, c, first, last);
}

template <bool Inverse>
struct SplitStep
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, double* a, const double* c) noexcept
    {
        const std::size_t end = n / 4;
        const std::size_t pairs = first_bin_of_pairs<F>(end);
        const std::size_t single = first_single_bin<F>(pairs, end);
        if constexpr (F == simd::Form::avx512)
            split<Inverse, double8>(n, a, c, 1, pairs);
        split<Inverse, double4>(n, a, c, pairs, single);
        split<Inverse, double2>(n, a, c, single, end);
    }
};

using ForwardSplit = SplitStep<false>;
using InverseSplit = SplitStep<true>;

// The inverse split step fed from a spectrum in split arrays of T and writing every bin to its
// bit-reversed place: the packing (Re, −Im) of inverse_transform, the split step and the
// permutation in one pass, each value formed exactly as by those three in turn. `reversal` maps a
// pair index to its bit-reversed one.
//
// It runs on the split arrays as they are: a vector of D holds the real parts of W = lanes of D
// consecutive bins k … k + W − 1, another their imaginary parts, and two more those of the mirror
// bins n/2 − k … n/2 − k − W + 1 (loaded ascending and reversed). Each lane takes the operations of
// inverse_split on one bin, term for term, so the results are those of the interleaved form.
template <typename D>
struct SplitLanes;

template <>
struct SplitLanes<double>
{
    static constexpr std::size_t width = 1;
    static VQ_SIMD_INLINE double reversed(double v) { return v; }
    static VQ_SIMD_INLINE void store_blocks(double* data, const std::int32_t* at, double ar, double ai, double br,
                                            double bi)
    {
        store(data + 2 * at[0], double4{ar, ai, br, bi});
    }
};

template <>
struct SplitLanes<double2>
{
    using Float = simd::float2;
    static constexpr std::size_t width = simd::lane_count<double2>;
    static VQ_SIMD_INLINE double2 reversed(double2 v) { return simd::shuffle<1, 0>(v, v); }
    static VQ_SIMD_INLINE void store_blocks(double* data, const std::int32_t* at, double2 ar, double2 ai, double2 br,
                                            double2 bi)
    {
        double* p = data + 2 * at[0];
        store(p, simd::shuffle<0, 2>(ar, ai));
        store(p + 2, simd::shuffle<0, 2>(br, bi));
        p = data + 2 * at[1];
        store(p, simd::shuffle<1, 3>(ar, ai));
        store(p + 2, simd::shuffle<1, 3>(br, bi));
    }
};

template <>
struct SplitLanes<double4>
{
    using Float = simd::float4;
    static constexpr std::size_t width = simd::lane_count<double4>;
    static VQ_SIMD_INLINE double4 reversed(double4 v) { return simd::shuffle<3, 2, 1, 0>(v, v); }
    static VQ_SIMD_INLINE void store_blocks(double* data, const std::int32_t* at, double4 ar, double4 ai, double4 br,
                                            double4 bi)
    {
        // (ar0, ai0, ar2, ai2) and (ar1, ai1, ar3, ai3), likewise for b, then the halves joined.
        const double4 a02 = simd::shuffle<0, 4, 2, 6>(ar, ai), a13 = simd::shuffle<1, 5, 3, 7>(ar, ai);
        const double4 b02 = simd::shuffle<0, 4, 2, 6>(br, bi), b13 = simd::shuffle<1, 5, 3, 7>(br, bi);
        store(data + 2 * at[0], simd::shuffle<0, 1, 4, 5>(a02, b02));
        store(data + 2 * at[1], simd::shuffle<0, 1, 4, 5>(a13, b13));
        store(data + 2 * at[2], simd::shuffle<2, 3, 6, 7>(a02, b02));
        store(data + 2 * at[3], simd::shuffle<2, 3, 6, 7>(a13, b13));
    }
};

template <>
struct SplitLanes<double8>
{
    using Float = simd::float8;
    static constexpr std::size_t width = simd::lane_count<double8>;
    static VQ_SIMD_INLINE double8 reversed(double8 v) { return simd::shuffle<7, 6, 5, 4, 3, 2, 1, 0>(v, v); }
    static VQ_SIMD_INLINE void store_blocks(double* data, const std::int32_t* at, double8 ar, double8 ai, double8 br,
                                            double8 bi)
    {
        // As for four lanes, in both halves: blocks j and j + 4 share a vector.
        const double8 a0246 = simd::shuffle<0, 8, 2, 10, 4, 12, 6, 14>(ar, ai);
        const double8 a1357 = simd::shuffle<1, 9, 3, 11, 5, 13, 7, 15>(ar, ai);
        const double8 b0246 = simd::shuffle<0, 8, 2, 10, 4, 12, 6, 14>(br, bi);
        const double8 b1357 = simd::shuffle<1, 9, 3, 11, 5, 13, 7, 15>(br, bi);
        store_halves(data, at, 0, simd::shuffle<0, 1, 8, 9, 4, 5, 12, 13>(a0246, b0246));
        store_halves(data, at, 1, simd::shuffle<0, 1, 8, 9, 4, 5, 12, 13>(a1357, b1357));
        store_halves(data, at, 2, simd::shuffle<2, 3, 10, 11, 6, 7, 14, 15>(a0246, b0246));
        store_halves(data, at, 3, simd::shuffle<2, 3, 10, 11, 6, 7, 14, 15>(a1357, b1357));
    }
    static VQ_SIMD_INLINE void store_halves(double* data, const std::int32_t* at, std::size_t j, double8 blocks)
    {
        store(data + 2 * at[j], double4{blocks[0], blocks[1], blocks[2], blocks[3]});
        store(data + 2 * at[j + 4], double4{blocks[4], blocks[5], blocks[6], blocks[7]});
    }
};

// The lanes of f widened one by one: GCC turns this into one conversion, where it splits
// __builtin_convertvector's into halves through the stack.
template <typename D, typename F, std::size_t... I>
VQ_SIMD_INLINE D widened(F f, std::index_sequence<I...>)
{
    return D{static_cast<double>(f[I])...};
}

// W values of T from x on, widened to double (W = 1: a plain double).
template <typename D, typename T>
VQ_SIMD_INLINE D load_widened(const T* x)
{
    constexpr std::size_t width = SplitLanes<D>::width;
    if constexpr (width == 1)
        return static_cast<double>(x[0]);
    else if constexpr (std::is_same_v<T, double>)
        return load<D>(x);
    else
        return widened<D>(simd::load_as<typename SplitLanes<D>::Float>(x), std::make_index_sequence<width>{});
}

// The inverse split step on bins k … k + W − 1 (lanes j = 0 … W − 1), given u = (Re, −Im) of those
// bins, v of their mirrors and the twiddle conj(w) = (0.5 − c[n/4 − k − j], −c[k + j]):
// y = conj(w)·(u − conj v), formed as Twiddle forms it; bin k + j gets a = conj(u − y), its
// mirror b = y + conj v.
template <typename D>
struct SplitBins
{
    D ar, ai, br, bi;

    VQ_SIMD_INLINE SplitBins(D ur, D ui, D vr, D vi, D wr, D wi)
    {
        const D zr = ur - vr;
        const D zi = ui - (-vi);
        const D yr = zr * wr + zi * -wi;
        const D yi = zi * wr + zr * wi;
        ar = ur - yr;
        ai = -(ui - yi);
        br = yr + vr;
        bi = yi + -vi;
    }
};

// The bins k of first … last − 1 (last − first a multiple of W, last ≤ n/8) with their mirrors
// n/2 − k, and at once the bins n/4 − k with theirs n/4 + k: bin k and bin n/4 + k (pairs
// reversal[k] and reversal[k] + 1), and likewise n/4 − k and n/2 − k, go out as one block of two
// pairs.
template <typename D, typename T>
VQ_SIMD_INLINE void inverse_split_reversed(std::size_t n, const T* re, const T* im, double* data,
                                           const std::int32_t* reversal, const double* c, std::size_t first,
                                           std::size_t last)
{
    constexpr std::size_t width = SplitLanes<D>::width;
    const std::size_t quarter = n / 4;
    const std::size_t pairs = n / 2;
    for (std::size_t k = first; k < last; k += width)
    {
        // Bins k + j ascending; the others descending from their first, so lane j belongs to k + j.
        const std::size_t down = quarter - k - (width - 1);
        const std::size_t mirror = pairs - k - (width - 1);
        const D ascending = load<D>(c + k);
        const D descending = SplitLanes<D>::reversed(load<D>(c + down));
        const SplitBins<D> low(load_widened<D>(re + k), -load_widened<D>(im + k),
                               SplitLanes<D>::reversed(load_widened<D>(re + mirror)),
                               -SplitLanes<D>::reversed(load_widened<D>(im + mirror)), 0.5 - descending,
                               -1.0 * ascending);
        const SplitBins<D> high(SplitLanes<D>::reversed(load_widened<D>(re + down)),
                                -SplitLanes<D>::reversed(load_widened<D>(im + down)),
                                load_widened<D>(re + quarter + k), -load_widened<D>(im + quarter + k),
                                0.5 - ascending, -1.0 * descending);
        std::int32_t at[width];
        for (std::size_t j = 0; j < width; ++j)
            at[j] = reversal[k + j];
        SplitLanes<D>::store_blocks(data, at, low.ar, low.ai, high.br, high.bi);
        for (std::size_t j = 0; j < width; ++j)
            at[j] = reversal[quarter - k - j];
        SplitLanes<D>::store_blocks(data, at, high.ar, high.ai, low.br, low.bi);
    }
}

// Real samples of T, times `scale` in T and widened, zero-padded to n, each pair to its
// bit-reversed place: the load of forward_transform and the permutation in one pass.
template <typename T>
struct LoadReversed
{
    static VQ_SIMD_INLINE void run(std::size_t n, const T* samples, std::size_t stride, std::size_t count, T scale,
                                   double* data, const std::int32_t* reversal) noexcept
    {
        const std::size_t pairs = n / 2;
        const std::size_t full = count / 2;
        for (std::size_t p = 0; p < full; ++p)
            store(data + 2 * reversal[p], double2{static_cast<double>(samples[2 * p * stride] * scale),
                                                  static_cast<double>(samples[(2 * p + 1) * stride] * scale)});
        std::size_t p = full;
        if (count % 2 != 0)
        {
            store(data + 2 * reversal[p], double2{static_cast<double>(samples[2 * p * stride] * scale), 0.0});
            ++p;
        }
        for (; p < pairs; ++p)
            store(data + 2 * reversal[p], double2{0.0, 0.0});
    }
};

// Bins 1 … n/4 − 1 as pairs k, n/4 − k for k = 1 … n/8 − 1 (the AVX-512 form eight k at a time,
// the AVX forms four, all forms then two and one), then bin n/8 with its mirror.
template <typename T>
struct InverseSplitReversed
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(std::size_t n, const T* re, const T* im, double* data, const std::int32_t* reversal,
                                   const double* c) noexcept
    {
        const std::size_t end = n / 8;
        std::size_t k = 1;
        if constexpr (F == simd::Form::avx512)
        {
            const std::size_t next = k + (end - k) / 8 * 8;
            inverse_split_reversed<double8>(n, re, im, data, reversal, c, k, next);
            k = next;
        }
        if constexpr (F != simd::Form::baseline)
        {
            const std::size_t next = k + (end - k) / 4 * 4;
            inverse_split_reversed<double4>(n, re, im, data, reversal, c, k, next);
            k = next;
        }
        const std::size_t next = k + (end - k) / 2 * 2;
        inverse_split_reversed<double2>(n, re, im, data, reversal, c, k, next);
        inverse_split_reversed<double>(n, re, im, data, reversal, c, next, end);
        const SplitBins<double> middle(static_cast<double>(re[end]), -static_cast<double>(im[end]),
                                       static_cast<double>(re[n / 2 - end]), -static_cast<double>(im[n / 2 - end]),
                                       0.5 - c[n / 4 - end], -1.0 * c[end]);
        SplitLanes<double>::store_blocks(data, reversal + end, middle.ar, middle.ai, middle.br, middle.bi);
    }
};

template <bool Conjugate>
void complex_passes(std::size_t n, double* data, const double* trigTable)
{
    std::size_t l = 2;
    if (n > 8)
    {
        radix4_first_stage(n, data, trigTable);
        l = 8;
        while (4 * l < n)
        {
            radix4_middle_stage(n, l, data, trigTable);
            l *= 4;
        }
    }
    simd::run<LastPass<Conjugate>>(n, l, data);
}

VQ_SIMD_INLINE void swap_pairs(double* a, std::size_t i, std::size_t j)
{
    const double2 u = load<double2>(a + i);
    store(a + i, load<double2>(a + j));
    store(a + j, u);
}

} // namespace

void bit_reverse(std::size_t n, std::int32_t* scratch, double* data) noexcept
{
    // scratch[j] for j < m: bit-reversed offsets (in doubles) of the m leading
    // index blocks; the permutation is then a set of disjoint pair swaps.
    scratch[0] = 0;
    std::size_t l = n;
    std::size_t m = 1;
    while (8 * m < l)
    {
        l /= 2;
        for (std::size_t j = 0; j < m; ++j)
            scratch[m + j] = scratch[j] + static_cast<std::int32_t>(l);
        m *= 2;
    }
    const std::size_t m2 = 2 * m;
    if (8 * m == l)
    {
        for (std::size_t k = 0; k < m; ++k)
        {
            for (std::size_t j = 0; j < k; ++j)
            {
                std::size_t j1 = 2 * j + static_cast<std::size_t>(scratch[k]);
                std::size_t k1 = 2 * k + static_cast<std::size_t>(scratch[j]);
                swap_pairs(data, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap_pairs(data, j1, k1);
                j1 += m2;
                k1 -= m2;
                swap_pairs(data, j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap_pairs(data, j1, k1);
            }
            const std::size_t j1 = 2 * k + m2 + static_cast<std::size_t>(scratch[k]);
            swap_pairs(data, j1, j1 + m2);
        }
    }
    else
    {
        for (std::size_t k = 1; k < m; ++k)
        {
            for (std::size_t j = 0; j < k; ++j)
            {
                std::size_t j1 = 2 * j + static_cast<std::size_t>(scratch[k]);
                std::size_t k1 = 2 * k + static_cast<std::size_t>(scratch[j]);
                swap_pairs(data, j1, k1);
                j1 += m2;
                k1 += m2;
                swap_pairs(data, j1, k1);
            }
        }
    }
}

void radix4_first_stage(std::size_t n, double* data, const double* trigTable) noexcept
{
    simd::run<FirstStage>(n, data, trigTable);
}

void radix4_middle_stage(std::size_t n, std::size_t span, double* data, const double* trigTable) noexcept
{
    simd::run<MiddleStage>(n, span, data, trigTable);
}

void complex_dft(std::size_t n, double* data, const double* trigTable) noexcept
{
    complex_passes<false>(n, data, trigTable);
}

void real_dft(std::size_t n, int sign, double* data, std::int32_t* workTable, const double* trigTable) noexcept
{
    const double* halfCosines = trigTable + n / 4;
    if (sign >= 0)
    {
        if (n > 4)
        {
            bit_reverse(n, workTable + 2, data);
            complex_passes<false>(n, data, trigTable);
            simd::run<ForwardSplit>(n, data, halfCosines);
        }
        else if (n == 4)
        {
            complex_passes<false>(n, data, trigTable);
        }
        const double difference = data[0] - data[1];
        data[0] += data[1];
        data[1] = difference;
    }
    else
    {
        data[1] = 0.5 * (data[0] - data[1]);
        data[0] -= data[1];
        if (n > 4)
        {
            data[1] = -data[1];
            simd::run<InverseSplit>(n, data, halfCosines);
            data[n / 2 + 1] = -data[n / 2 + 1];
            bit_reverse(n, workTable + 2, data);
            complex_passes<true>(n, data, trigTable);
        }
        else if (n == 4)
        {
            complex_passes<false>(n, data, trigTable);
        }
    }
}

template <typename T>
void forward_real_dft(std::size_t n, const T* samples, std::size_t count, T scale, double* data,
                      const std::int32_t* reversal, const double* trigTable, std::size_t stride) noexcept
{
    simd::run<LoadReversed<T>>(n, samples, stride, count, scale, data, reversal);
    complex_passes<false>(n, data, trigTable);
    simd::run<ForwardSplit>(n, data, trigTable + n / 4);
    const double difference = data[0] - data[1];
    data[0] += data[1];
    data[1] = difference;
}

template <typename T>
void inverse_real_dft(std::size_t n, const T* re, const T* im, double* data, const std::int32_t* reversal,
                      const double* trigTable) noexcept
{
    // Bin 0 and the Nyquist bin share pair 0, which stays in place; bin n/4, which the split step
    // leaves alone, goes to pair 1 with its sign of the imaginary part restored.
    const double first = static_cast<double>(re[0]);
    const double nyquist = 0.5 * (first - static_cast<double>(re[n / 2]));
    data[0] = first - nyquist;
    data[1] = -nyquist;
    data[2] = static_cast<double>(re[n / 4]);
    data[3] = static_cast<double>(im[n / 4]);
    simd::run<InverseSplitReversed<T>>(n, re, im, data, reversal, trigTable + n / 4);
    complex_passes<true>(n, data, trigTable);
}

template void forward_real_dft<float>(std::size_t, const float*, std::size_t, float, double*, const std::int32_t*,
                                      const double*, std::size_t) noexcept;
template void forward_real_dft<double>(std::size_t, const double*, std::size_t, double, double*, const std::int32_t*,
                                       const double*, std::size_t) noexcept;
template void inverse_real_dft<float>(std::size_t, const float*, const float*, double*, const std::int32_t*,
                                      const double*) noexcept;
template void inverse_real_dft<double>(std::size_t, const double*, const double*, double*, const std::int32_t*,
                                       const double*) noexcept;

template <typename T>
void RealFft<T>::init(std::int32_t newOrder)
{
    const std::size_t n = std::size_t{1} << newOrder;
    if (n != size)
    {
        order = newOrder;
        size = n;
        workTable.assign(static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(n)))) + 2, 0);
        trigTable.assign(n / 2, 0.0);
        buffer.assign(n, 0.0);
        reversal.assign(n / 2, 0);
        for (std::size_t p = 1, bits = static_cast<std::size_t>(newOrder) - 1; p < n / 2; ++p)
        {
            std::size_t r = 0;
            for (std::size_t b = 0; b < bits; ++b)
                r |= ((p >> b) & 1u) << (bits - 1 - b);
            reversal[p] = static_cast<std::int32_t>(r);
        }

        const std::size_t quarter = n / 4;
        // δ = 2π/n, formed as (π/4)/(n/8); used only from n = 8 on.
        const auto angle = [n](std::size_t k) {
            constexpr double quarterPi = 0.785398163397448309615660845819875721;
            const double delta = quarterPi / static_cast<double>(n / 8);
            return delta * static_cast<double>(k);
        };

        // Twiddles: n/8 pairs e^{i·2pδ}, written in natural order, then
        // permuted into bit-reversed order of p.
        workTable[0] = static_cast<std::int32_t>(quarter);
        workTable[1] = 1;
        if (n >= 16)
        {
            const std::size_t half = quarter / 2;
            trigTable[0] = 1.0;
            trigTable[1] = 0.0;
            trigTable[half] = std::cos(angle(half));
            trigTable[half + 1] = trigTable[half];
            if (n >= 32)
            {
                for (std::size_t j = 2; j < half; j += 2)
                {
                    const double c = std::cos(angle(j));
                    const double s = std::sin(angle(j));
                    trigTable[j] = c;
                    trigTable[j + 1] = s;
                    trigTable[quarter - j] = s;
                    trigTable[quarter - j + 1] = c;
                }
                bit_reverse(quarter, workTable.data() + 2, trigTable.data());
            }
        }

        // Half-cosines c[k] = 0.5·cos(kδ) of the real split step.
        workTable[1] = static_cast<std::int32_t>(quarter);
        if (n >= 8)
        {
            double* c = trigTable.data() + quarter;
            const std::size_t half = quarter / 2;
            c[0] = std::cos(angle(half));
            c[half] = 0.5 * c[0];
            for (std::size_t j = 1; j < half; ++j)
            {
                c[j] = 0.5 * std::cos(angle(j));
                c[quarter - j] = 0.5 * std::sin(angle(j));
            }
        }
    }
    forwardScale = T(1);
    inverseScale = T(1) / static_cast<T>(n) * T(2);
}

template struct RealFft<float>;
template struct RealFft<double>;

} // namespace vq::fftconvolver
