#pragma once

#include <cstddef>

namespace vq::orvane {

/** The shape e of the similarity weight s = v^(1/e)·(1 − e) + e below. */
inline constexpr double similarityExponent = 0.5;

/**
 * Estimates, bin by bin, the part C that a left and a right spectrum have in
 * common. Spectra are in CCS layout: bin k's real part at [2k], its imaginary
 * part at [2k + 1], `binCount` bins; `centre` receives C in the same layout.
 *
 * - Bins below `midBins`: the mid, C = w·(L + R)·0.5.
 * - The other bins: C = s·w·C0, where
 *   - C0 is the point of the segment from L to R (in the complex plane)
 *     nearest to the origin: L when L = R or when L itself is nearest, R when
 *     R is, else the foot of the perpendicular from the origin;
 *   - s = v^(1/e)·(1 − e) + e, that is 0.5 + 0.5·v² with e = 0.5, rounded to
 *     single precision, is the similarity of the two bins: v = φ·λ with the
 *     level similarity λ = 1 − |(|L| − |R|) / (|L| + |R|)| (1 when both are 0)
 *     and the phase similarity φ = 1 − |d|/π, d the phase difference of L and
 *     R wrapped to [−π, π].
 * w is the bin's entry of `binWeights`.
 *
 * Identical bins give C = L; a silent bin or opposite bins give C0 = 0.
 * Computed in T throughout, several bins at a time in vector registers (a
 * kernel of vq/simd/Dispatch.h: both instruction-set forms give bit-identical
 * results); the magnitudes come from square roots of sums of squares and the
 * phase difference from one arctangent of L·conj(R), which differ from the
 * textbook forms only by rounding (for magnitudes between about 1e−19 and 1e19
 * in float, 1e−154 and 1e154 in double). Allocates nothing; any thread.
 */
template <typename T>
void estimateCentre(const T* left, const T* right, const T* binWeights, T* centre, std::size_t binCount,
                    std::size_t midBins) noexcept;

} // namespace vq::orvane
