#pragma once

namespace vq::filter::crossover {

/**
 * 2π in the precision of T: the float designs use the float nearest to 2π
 * (6.2831854820251465) wherever the double designs use the double one.
 */
template <typename T>
inline constexpr T twoPi = static_cast<T>(6.283185307179586476925286766559);

} // namespace vq::filter::crossover
