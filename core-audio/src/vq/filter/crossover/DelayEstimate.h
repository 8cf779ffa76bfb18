#pragma once

#include <cstdint>

namespace vq::filter::crossover {

/**
 * The phase delay of the filter [begin, end) (N taps) in samples, rounded
 * down: from the phase of bin 1 of its transform zero-padded to 16·N points,
 * the lowest non-zero frequency. A unit impulse at tap d gives d, or d − 1
 * when rounding falls just below; a leading phase gives a negative value.
 * Returns 0 when N is not a power of two. Allocates: for filter design only.
 */
template <typename T>
std::int32_t estimate_delay(const T* begin, const T* end);

} // namespace vq::filter::crossover
