#include "vq/fftconvolver/RealFft.h"

#include <cmath>
#include <cstring>

#include "vq/fftconvolver/Simd.h"

namespace vq::fftconvolver {

namespace {

// Complex values are processed as vectors of interleaved (re, im) doubles
// (GCC and Clang vector extensions): double2 holds one value (the baseline
// forms: SSE2 on x86-64, scalar code on targets without vectors), double4
// holds two (the AVX forms, see vq/Simd.h). Every operation rounds exactly as
// the scalar formula it stands for, so no form changes any result.
//
// double4 values never cross a call boundary outside the VQ_FFT_TARGET_AVX
// entry points (everything taking them is inlined there), so the ABI note GCC
// gives for them does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

using double2 = double __attribute__((vector_size(16)));
using mask2 = long long __attribute__((vector_size(16)));

constexpr long long signBit = static_cast<long long>(0x8000000000000000ull);

template <typename V>
VQ_FFT_INLINE V load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
VQ_FFT_INLINE void store(double* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename V>
VQ_FFT_INLINE V broadcast(double x)
{
    return V{} + x;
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
    static VQ_FFT_INLINE double2 swapped(double2 v)
    {
#if defined(__clang__)
        return __builtin_shufflevector(v, v, 1, 0);
#else
        return __builtin_shuffle(v, mask2{1, 0});
#endif
    }
    /** The values in reverse order. */
    static VQ_FFT_INLINE double2 reversed(double2 v)
    {
        return v;
    }
    /** Value j holds x[j] in both parts. */
    static VQ_FFT_INLINE double2 spread_ascending(const double* x)
    {
        return broadcast<double2>(x[0]);
    }
    /** Value j holds x[−j] in both parts. */
    static VQ_FFT_INLINE double2 spread_descending(const double* x)
    {
        return broadcast<double2>(x[0]);
    }
};

// Sign flips by bit operations: exact, and cheaper than multiplying by ±1.
template <typename V>
VQ_FFT_INLINE V flip_signs(V v, typename Lanes<V>::Mask signs)
{
    return reinterpret_cast<V>(reinterpret_cast<typename Lanes<V>::Mask>(v) ^ signs);
}

// (re, −im)
template <typename V>
VQ_FFT_INLINE V conjugate(V v)
{
    return flip_signs(v, Lanes<V>::imaginarySigns);
}

// i·v = (−im, re)
template <typename V>
VQ_FFT_INLINE V times_i(V v)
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

    VQ_FFT_INLINE Twiddle(V realParts, V imaginaryParts)
        : re(realParts), im(flip_signs(imaginaryParts, Lanes<V>::realSigns))
    {}
    VQ_FFT_INLINE Twiddle(double wr, double wi) : Twiddle(broadcast<V>(wr), broadcast<V>(wi)) {}

    VQ_FFT_INLINE V operator*(V z) const { return z * re + Lanes<V>::swapped(z) * im; }
};

// The sums and differences of radix-4 butterflies on the values u0 … u3 at
// p, p + s, p + 2s and p + 3s (s in doubles), before twiddles:
// x0 = u0 + u1, x1 = u0 − u1, x2 = u2 + u3, x3i = i·(u2 − u3).
template <typename V>
struct Butterfly
{
    V x0, x1, x2, x3i;

    VQ_FFT_INLINE Butterfly(V u0, V u1, V u2, V u3) : x0(u0 + u1), x1(u0 - u1), x2(u2 + u3), x3i(times_i(u2 - u3)) {}
    VQ_FFT_INLINE Butterfly(const double* p, std::size_t s)
        : Butterfly(load<V>(p), load<V>(p + s), load<V>(p + 2 * s), load<V>(p + 3 * s))
    {}
};

template <bool Conjugate, typename V>
VQ_FFT_INLINE V conjugate_if(V v)
{
    return Conjugate ? conjugate(v) : v;
}

// Group 0: all twiddles 1. Conjugate negates the imaginary part of every
// output (the inverse real transform's last pass).
template <typename V, bool Conjugate = false>
VQ_FFT_INLINE void butterfly_unit(double* p, std::size_t s)
{
    const Butterfly<V> b(p, s);
    store(p, conjugate_if<Conjugate>(b.x0 + b.x2));
    store(p + s, conjugate_if<Conjugate>(b.x1 + b.x3i));
    store(p + 2 * s, conjugate_if<Conjugate>(b.x0 - b.x2));
    store(p + 3 * s, conjugate_if<Conjugate>(b.x1 - b.x3i));
}

// Group 1: w1 = e^{iπ/4} = h·(1 + i), w2 = i, w3 = e^{3iπ/4} = h·(i − 1).
template <typename V>
VQ_FFT_INLINE void butterfly_eighth(double* p, std::size_t s, V h)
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
VQ_FFT_INLINE void butterfly_twiddled(double* p, std::size_t s, const Twiddles<V>& w)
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
VQ_FFT_INLINE Twiddles<V> group_twiddles(double w1r, double w1i, double w2r, double w2i)
{
    return {Twiddle<V>(w1r, w1i), Twiddle<V>(w2r, w2i), Twiddle<V>(w1r - 2 * w2i * w1i, 2 * w2i * w1r - w1i)};
}

template <typename V>
VQ_FFT_INLINE Twiddles<V> even_group_twiddles(const double* trigTable, std::size_t k)
{
    return group_twiddles<V>(trigTable[4 * k], trigTable[4 * k + 1], trigTable[2 * k], trigTable[2 * k + 1]);
}

template <typename V>
VQ_FFT_INLINE Twiddles<V> odd_group_twiddles(const double* trigTable, std::size_t k)
{
    return group_twiddles<V>(trigTable[4 * k + 2], trigTable[4 * k + 3], -trigTable[2 * k + 1], trigTable[2 * k]);
}

// A radix-4 pass of span `span` doubles, as many butterflies at a time as a
// vector holds values (the span must hold a multiple of that many values).
template <typename V>
VQ_FFT_INLINE void radix4_pass(std::size_t n, std::size_t span, double* data, const double* trigTable)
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
VQ_FFT_INLINE void last_pass(std::size_t n, std::size_t l, double* a)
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
VQ_FFT_INLINE V load_mirrored(const double* p)
{
    return Lanes<V>::reversed(load<V>(p - 2 * (Lanes<V>::values - 1)));
}

template <typename V>
VQ_FFT_INLINE void store_mirrored(double* p, V v)
{
    store(p - 2 * (Lanes<V>::values - 1), Lanes<V>::reversed(v));
}

template <typename V>
VQ_FFT_INLINE Twiddle<V> split_twiddle(const double* c, std::size_t quarter, std::size_t k, double sign)
{
    return Twiddle<V>(0.5 - Lanes<V>::spread_descending(c + quarter - k), sign * Lanes<V>::spread_ascending(c + k));
}

// Forward split step over bins first … last − 1 (a whole number of vectors):
// turns the complex transform of the n/2 pairs into the packed real
// spectrum: y = w·(A − conj B), A −= y, B += conj y.
template <typename V>
VQ_FFT_INLINE void forward_split(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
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
VQ_FFT_INLINE void inverse_split(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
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

#ifdef VQ_AVX_DISPATCH
// The AVX forms: two values per vector.

using double4 = double __attribute__((vector_size(32)));
using mask4 = long long __attribute__((vector_size(32)));

template <int... Indices>
VQ_FFT_INLINE double4 shuffled(double4 v)
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, Indices...);
#else
    return __builtin_shuffle(v, mask4{Indices...});
#endif
}

template <>
struct Lanes<double4>
{
    using Mask = mask4;
    static constexpr std::size_t values = 2;
    static constexpr Mask realSigns = {signBit, 0, signBit, 0};
    static constexpr Mask imaginarySigns = {0, signBit, 0, signBit};

    static VQ_FFT_INLINE double4 swapped(double4 v) { return shuffled<1, 0, 3, 2>(v); }
    static VQ_FFT_INLINE double4 reversed(double4 v) { return shuffled<2, 3, 0, 1>(v); }
    static VQ_FFT_INLINE double4 spread_ascending(const double* x)
    {
        const double2 v = load<double2>(x);
        return double4{v[0], v[0], v[1], v[1]};
    }
    static VQ_FFT_INLINE double4 spread_descending(const double* x)
    {
        const double2 v = load<double2>(x - 1);
        return double4{v[1], v[1], v[0], v[0]};
    }
};

// The first pass has one butterfly per group of four values, so its AVX form
// puts groups 2k and 2k + 1 side by side: value i of group 2k at p + 2i, of
// group 2k + 1 at p + 8 + 2i.
VQ_FFT_INLINE double4 load_groups(const double* p)
{
    const double2 even = load<double2>(p);
    const double2 odd = load<double2>(p + 8);
    return double4{even[0], even[1], odd[0], odd[1]};
}

VQ_FFT_INLINE void store_groups(double* p, double4 v)
{
    store(p, double2{v[0], v[1]});
    store(p + 8, double2{v[2], v[3]});
}

// The twiddles of groups 2k and 2k + 1 (k ≥ 1), formed lane by lane exactly
// as group_twiddles does: w1 = pairs 2k and 2k + 1, w2 = pair k and i·pair k,
// w3 = conj(w1) + 2·Im(w2)·i·w1.
// The twiddles held as values (wr, wi) in w, laid out for multiplication.
VQ_FFT_INLINE Twiddle<double4> twiddle_of(double4 w)
{
    return Twiddle<double4>(shuffled<0, 0, 2, 2>(w), shuffled<1, 1, 3, 3>(w));
}

VQ_FFT_INLINE Twiddles<double4> group_pair_twiddles(const double* trigTable, std::size_t k)
{
    const double4 w1 = load<double4>(trigTable + 4 * k);
    const double2 base = load<double2>(trigTable + 2 * k);
    const double4 w2 = {base[0], base[1], -base[1], base[0]};
    const double4 w3 = conjugate(w1) + shuffled<1, 1, 3, 3>(w2) * 2.0 * times_i(w1);
    return {twiddle_of(w1), twiddle_of(w2), twiddle_of(w3)};
}

// Groups 2 and up of the first pass.
VQ_FFT_TARGET_AVX void first_pass_avx(std::size_t n, double* data, const double* trigTable)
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

VQ_FFT_TARGET_AVX void radix4_pass_avx(std::size_t n, std::size_t span, double* data, const double* trigTable)
{
    radix4_pass<double4>(n, span, data, trigTable);
}

template <bool Conjugate>
VQ_FFT_TARGET_AVX void last_pass_avx(std::size_t n, std::size_t l, double* a)
{
    last_pass<double4, Conjugate>(n, l, a);
}

VQ_FFT_TARGET_AVX void forward_split_avx(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
{
    forward_split<double4>(n, a, c, first, last);
}

VQ_FFT_TARGET_AVX void inverse_split_avx(std::size_t n, double* a, const double* c, std::size_t first, std::size_t last)
{
    inverse_split<double4>(n, a, c, first, last);
}
#endif

template <bool Conjugate>
void run_last_pass(std::size_t n, std::size_t l, double* a)
{
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled() && l % 4 == 0)
    {
        last_pass_avx<Conjugate>(n, l, a);
        return;
    }
#endif
    last_pass<double2, Conjugate>(n, l, a);
}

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
    run_last_pass<Conjugate>(n, l, data);
}

// Bins 1 … n/4 − 1 of the split steps; the AVX form takes them two at a time
// and leaves an odd one over to the baseline form.
void run_forward_split(std::size_t n, double* a, const double* c)
{
    const std::size_t end = n / 4;
    std::size_t k = 1;
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled() && end > 2)
    {
        k = end - (end - 1) % 2;
        forward_split_avx(n, a, c, 1, k);
    }
#endif
    forward_split<double2>(n, a, c, k, end);
}

void run_inverse_split(std::size_t n, double* a, const double* c)
{
    const std::size_t end = n / 4;
    std::size_t k = 1;
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled() && end > 2)
    {
        k = end - (end - 1) % 2;
        inverse_split_avx(n, a, c, 1, k);
    }
#endif
    inverse_split<double2>(n, a, c, k, end);
}

VQ_FFT_INLINE void swap_pairs(double* a, std::size_t i, std::size_t j)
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
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled())
    {
        butterfly_unit<double2>(data, 2);
        butterfly_eighth<double2>(data + 8, 2, broadcast<double2>(trigTable[2]));
        first_pass_avx(n, data, trigTable);
        return;
    }
#endif
    radix4_pass<double2>(n, 2, data, trigTable);
}

void radix4_middle_stage(std::size_t n, std::size_t span, double* data, const double* trigTable) noexcept
{
#ifdef VQ_AVX_DISPATCH
    if (avx_kernels_enabled() && span % 4 == 0)
    {
        radix4_pass_avx(n, span, data, trigTable);
        return;
    }
#endif
    radix4_pass<double2>(n, span, data, trigTable);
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
            run_forward_split(n, data, halfCosines);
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
            run_inverse_split(n, data, halfCosines);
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
