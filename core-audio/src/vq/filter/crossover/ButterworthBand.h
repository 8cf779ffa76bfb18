#pragma once

#include <cstdint>

namespace vq::filter::crossover {

/**
 * Writes into [begin, end) (N taps) the zero-phase Butterworth low-pass of the
 * given order and cutoff (Hz), sampled on the N-point frequency grid of `rate`
 * (bin i at i·rate/N, magnitude 1/sqrt(1 + (f/cutoff)^(2·order))) and turned
 * into an impulse response centred on tap N/2, symmetric about it. When N is
 * not a power of two of at least 4 the range is filled with zeros.
 *
 * The float instance evaluates the two powers and their quotient in double
 * precision (they overflow float), everything else in single precision.
 * Allocates: for filter design only.
 */
template <typename T>
void butterworth_band(T* begin, T* end, std::uint32_t order, T cutoff, T rate);

} // namespace vq::filter::crossover
