#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::fftconvolver {

/*
 * Power-of-two FFT for real signals, computed in double whatever the sample
 * type of its owner.
 *
 * Packing of a forward transform of n real samples x[j], with
 * X[k] = Σ_j x[j]·e^{−2πi·jk/n}:
 *   a[0] = X[0], a[1] = X[n/2] (both real),
 *   a[2k] = Re X[k] and a[2k + 1] = −Im X[k] for 1 ≤ k < n/2
 * (the imaginary parts carry the opposite sign of the usual transform).
 * Nothing is scaled: the inverse of such an array returns (n/2)·x.
 *
 * The kernels below work in place on an array of n doubles, n being the real
 * transform size; its complex view holds N = n/2 (real, imaginary) pairs. They
 * check nothing: n must be a power of two from 2 up (from 4 for complex_dft),
 * and the tables must have been built by RealFft::init for that n. They
 * allocate nothing, and they run vectorised, with an AVX form where the
 * processor has one (vq/simd/Dispatch.h); every form gives the same results
 * bit for bit.
 */

/**
 * Permutes the N = n/2 complex pairs of data into bit-reversed order of their
 * index (log2 N bits). scratch receives the offset table: at most
 * floor(sqrt(n)) entries.
 */
void bit_reverse(std::size_t n, std::int32_t* scratch, double* data) noexcept;

/**
 * Complex transform of the N = n/2 pairs of data, which must be in
 * bit-reversed order: leaves Y[k] = Σ_j z[j]·e^{+2πi·jk/N} in natural order,
 * unscaled.
 */
void complex_dft(std::size_t n, double* data, const double* trigTable) noexcept;

/** The first radix-4 pass of complex_dft: span one pair, groups of four pairs; n > 8. */
void radix4_first_stage(std::size_t n, double* data, const double* trigTable) noexcept;

/** A later radix-4 pass of complex_dft with a span of `span` doubles (span/2 pairs). */
void radix4_middle_stage(std::size_t n, std::size_t span, double* data, const double* trigTable) noexcept;

/**
 * Real transform of data in place: forward (into the packing above) when
 * sign ≥ 0, inverse (from that packing to (n/2)·x) when sign < 0. workTable
 * and trigTable are those of a RealFft set up for n; the work table's entries
 * from 2 on are rewritten as scratch.
 */
void real_dft(std::size_t n, int sign, double* data, std::int32_t* workTable, const double* trigTable) noexcept;

/**
 * real_dft's forward transform of `count` ≤ n samples of T, samples[j·stride]
 * for j = 0 … count − 1, each times `scale` (the product formed in T),
 * zero-padded to n, into data: the same result bit for bit as loading them
 * into data and calling real_dft(n, +1, …), with the load and the
 * bit-reversal permutation done in one pass. n ≥ 8; reversal and trigTable
 * are those of a RealFft set up for n.
 */
template <typename T>
void forward_real_dft(std::size_t n, const T* samples, std::size_t count, T scale, double* data,
                      const std::int32_t* reversal, const double* trigTable, std::size_t stride = 1) noexcept;

/**
 * real_dft's inverse of the spectrum re, im (n/2 + 1 bins X[k] of T with the
 * usual signs; the imaginary parts of bins 0 and n/2 are not read), into
 * data: the same result bit for bit as packing it as above into data and
 * calling real_dft(n, −1, …), with the packing and the bit-reversal
 * permutation folded into the split step. n ≥ 8; reversal and trigTable are
 * those of a RealFft set up for n.
 */
template <typename T>
void inverse_real_dft(std::size_t n, const T* re, const T* im, double* data, const std::int32_t* reversal,
                      const double* trigTable) noexcept;

/**
 * The work area of one real transform: size, scale factors, tables and the
 * work buffer through which the owner passes samples and spectra. The owner
 * loads `buffer` (samples times forwardScale, or a packed spectrum), calls
 * real_dft with `size`, `workTable` and `trigTable`, and multiplies an
 * inverse's output by inverseScale.
 *
 * Threads: init allocates (set-up only); transforms through one RealFft must
 * not overlap, because the work table doubles as scratch.
 */
template <typename T>
struct RealFft
{
    /**
     * Sets the work area up for n = 2^order real samples: resizes and fills
     * the tables unless n equals the current size, then sets forwardScale = 1
     * and inverseScale = 2/n. Allocates when the size changes.
     */
    void init(std::int32_t order);

    /** log2 of the size last given to init. */
    std::int32_t order = 0;
    /** n = 2^order, the number of real samples per transform. */
    std::size_t size = 0;
    /** 1 after set-up; the owner multiplies input samples by it on the way into `buffer`. */
    T forwardScale = 0;
    /** 2/n after set-up; the owner multiplies an inverse transform's output by it. */
    T inverseScale = 0;
    /**
     * floor(sqrt(n)) + 2 entries: [0] = n/4 twiddle count, [1] = n/4
     * half-cosine count, then scratch for the bit-reversal offsets.
     */
    std::vector<std::int32_t> workTable;
    /**
     * n/2 entries: n/8 twiddle pairs (cos, sin) of e^{i·4πp/n}, p = 0 … n/8 − 1,
     * stored in bit-reversed order of p, then n/4 half-cosines
     * c[k] = 0.5·cos(2πk/n) for k ≥ 1 (c[0] = cos(π/4), never read).
     */
    std::vector<double> trigTable;
    /** n/2 entries: the bit-reversed index (log2(n/2) bits) of every pair index. */
    std::vector<std::int32_t> reversal;
    /** n doubles: the in-place work array. */
    std::vector<double> buffer;
};

} // namespace vq::fftconvolver
