#include "vq/fftconvolver/RealFft.h"

#include <cmath>

namespace vq::fftconvolver {

namespace {

// One radix-4 butterfly on the pairs at a[0], a[s], a[2s], a[3s] (s in doubles),
// before twiddles: x0 = u0 + u1, x1 = u0 − u1, x2 = u2 + u3, x3 = u2 − u3.
struct Butterfly
{
    double x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;

    Butterfly(const double* a, std::size_t s)
        : x0r(a[0] + a[s]), x0i(a[1] + a[s + 1]), x1r(a[0] - a[s]), x1i(a[1] - a[s + 1]),
          x2r(a[2 * s] + a[3 * s]), x2i(a[2 * s + 1] + a[3 * s + 1]), x3r(a[2 * s] - a[3 * s]),
          x3i(a[2 * s + 1] - a[3 * s + 1])
    {
    }
};

// Group 0: all twiddles 1.
inline void butterfly_unit(double* a, std::size_t s)
{
    const Butterfly b(a, s);
    a[0] = b.x0r + b.x2r;
    a[1] = b.x0i + b.x2i;
    a[2 * s] = b.x0r - b.x2r;
    a[2 * s + 1] = b.x0i - b.x2i;
    a[s] = b.x1r - b.x3i;
    a[s + 1] = b.x1i + b.x3r;
    a[3 * s] = b.x1r + b.x3i;
    a[3 * s + 1] = b.x1i - b.x3r;
}

// Group 1: w1 = e^{iπ/4} = (h, h), w2 = i, w3 = e^{3iπ/4}.
inline void butterfly_eighth(double* a, std::size_t s, double h)
{
    const Butterfly b(a, s);
    a[0] = b.x0r + b.x2r;
    a[1] = b.x0i + b.x2i;
    a[2 * s] = b.x2i - b.x0i;
    a[2 * s + 1] = b.x0r - b.x2r;
    double xr = b.x1r - b.x3i;
    double xi = b.x1i + b.x3r;
    a[s] = h * (xr - xi);
    a[s + 1] = h * (xr + xi);
    xr = b.x3i + b.x1r;
    xi = b.x3r - b.x1i;
    a[3 * s] = h * (xi - xr);
    a[3 * s + 1] = h * (xi + xr);
}

struct Twiddles
{
    double w1r, w1i, w2r, w2i, w3r, w3i;
};

inline void butterfly_twiddled(double* a, std::size_t s, const Twiddles& w)
{
    const Butterfly b(a, s);
    a[0] = b.x0r + b.x2r;
    a[1] = b.x0i + b.x2i;
    double xr = b.x0r - b.x2r;
    double xi = b.x0i - b.x2i;
    a[2 * s] = w.w2r * xr - w.w2i * xi;
    a[2 * s + 1] = w.w2r * xi + w.w2i * xr;
    xr = b.x1r - b.x3i;
    xi = b.x1i + b.x3r;
    a[s] = w.w1r * xr - w.w1i * xi;
    a[s + 1] = w.w1r * xi + w.w1i * xr;
    xr = b.x1r + b.x3i;
    xi = b.x1i - b.x3r;
    a[3 * s] = w.w3r * xr - w.w3i * xi;
    a[3 * s + 1] = w.w3r * xi + w.w3i * xr;
}

// Twiddles of the even group 2k and the odd group 2k + 1 (k ≥ 1): w1 is pair
// 2k resp. 2k + 1 of the table, w2 is pair k resp. i times pair k, and
// w3 = w1·w2·… formed from them.
inline Twiddles even_group_twiddles(const double* trigTable, std::size_t k)
{
    Twiddles w;
    w.w2r = trigTable[2 * k];
    w.w2i = trigTable[2 * k + 1];
    w.w1r = trigTable[4 * k];
    w.w1i = trigTable[4 * k + 1];
    w.w3r = w.w1r - 2 * w.w2i * w.w1i;
    w.w3i = 2 * w.w2i * w.w1r - w.w1i;
    return w;
}

inline Twiddles odd_group_twiddles(const double* trigTable, std::size_t k)
{
    Twiddles w;
    const double pr = trigTable[2 * k];
    const double pi = trigTable[2 * k + 1];
    w.w2r = -pi;
    w.w2i = pr;
    w.w1r = trigTable[4 * k + 2];
    w.w1i = trigTable[4 * k + 3];
    w.w3r = w.w1r - 2 * pr * w.w1i;
    w.w3i = 2 * pr * w.w1r - w.w1i;
    return w;
}

// The last pass of the complex transform, with unit twiddles, over the span l
// (in doubles) the earlier passes left. Conjugate negates every output's
// imaginary part (the inverse real transform needs that).
template <bool Conjugate>
void last_pass(std::size_t n, std::size_t l, double* a)
{
    const double sign = Conjugate ? -1.0 : 1.0;
    if (4 * l == n)
    {
        for (std::size_t j = 0; j < l; j += 2)
        {
            const Butterfly b(a + j, l);
            double* p = a + j;
            p[0] = b.x0r + b.x2r;
            p[1] = sign * (b.x0i + b.x2i);
            p[2 * l] = b.x0r - b.x2r;
            p[2 * l + 1] = sign * (b.x0i - b.x2i);
            p[l] = b.x1r - b.x3i;
            p[l + 1] = sign * (b.x1i + b.x3r);
            p[3 * l] = b.x1r + b.x3i;
            p[3 * l + 1] = sign * (b.x1i - b.x3r);
        }
    }
    else
    {
        for (std::size_t j = 0; j < l; j += 2)
        {
            double* p = a + j;
            const double xr = p[0] - p[l];
            const double xi = p[1] - p[l + 1];
            p[0] += p[l];
            p[1] = sign * (p[1] + p[l + 1]);
            p[l] = xr;
            p[l + 1] = sign * xi;
        }
    }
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
    last_pass<Conjugate>(n, l, data);
}

// Split step of the forward real transform: turns the complex transform of
// the n/2 pairs into the packed real spectrum (all bins but 0 and n/2).
void forward_split(std::size_t n, double* a, const double* halfCosines)
{
    const std::size_t quarter = n / 4;
    for (std::size_t k = 1; k < quarter; ++k)
    {
        const std::size_t j = 2 * k;
        const std::size_t m = n - j;
        const double wr = 0.5 - halfCosines[quarter - k];
        const double wi = halfCosines[k];
        const double xr = a[j] - a[m];
        const double xi = a[j + 1] + a[m + 1];
        const double yr = wr * xr - wi * xi;
        const double yi = wr * xi + wi * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[m] += yr;
        a[m + 1] -= yi;
    }
}

// The inverse of forward_split, with the sign flips around it.
void inverse_split(std::size_t n, double* a, const double* halfCosines)
{
    const std::size_t quarter = n / 4;
    a[1] = -a[1];
    for (std::size_t k = 1; k < quarter; ++k)
    {
        const std::size_t j = 2 * k;
        const std::size_t m = n - j;
        const double wr = 0.5 - halfCosines[quarter - k];
        const double wi = halfCosines[k];
        const double xr = a[j] - a[m];
        const double xi = a[j + 1] + a[m + 1];
        const double yr = wr * xr + wi * xi;
        const double yi = wr * xi - wi * xr;
        a[j] -= yr;
        a[j + 1] = yi - a[j + 1];
        a[m] += yr;
        a[m + 1] = yi - a[m + 1];
    }
    a[n / 2 + 1] = -a[n / 2 + 1];
}

inline void swap_pairs(double* a, std::size_t i, std::size_t j)
{
    const double re = a[i];
    const double im = a[i + 1];
    a[i] = a[j];
    a[i + 1] = a[j + 1];
    a[j] = re;
    a[j + 1] = im;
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
    radix4_middle_stage(n, 2, data, trigTable);
}

void radix4_middle_stage(std::size_t n, std::size_t span, double* data, const double* trigTable) noexcept
{
    const std::size_t group = 4 * span;
    for (std::size_t j = 0; j < span; j += 2)
        butterfly_unit(data + j, span);
    const double h = trigTable[2];
    for (std::size_t j = group; j < group + span; j += 2)
        butterfly_eighth(data + j, span, h);
    std::size_t k = 0;
    for (std::size_t start = 2 * group; start < n; start += 2 * group)
    {
        ++k;
        const Twiddles even = even_group_twiddles(trigTable, k);
        for (std::size_t j = start; j < start + span; j += 2)
            butterfly_twiddled(data + j, span, even);
        const Twiddles odd = odd_group_twiddles(trigTable, k);
        for (std::size_t j = start + group; j < start + group + span; j += 2)
            butterfly_twiddled(data + j, span, odd);
    }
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
            forward_split(n, data, halfCosines);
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
            inverse_split(n, data, halfCosines);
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
