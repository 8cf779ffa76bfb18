#pragma once

#include <cmath>
#include <cstdint>

namespace vq::test {

/** The analytic Butterworth low-pass magnitude 1/√(1 + (f/cutoff)^(2·order)). */
inline double butterworthMagnitude(double frequency, double cutoff, std::uint32_t order)
{
    return 1.0 / std::sqrt(1.0 + std::pow(frequency / cutoff, 2.0 * order));
}

} // namespace vq::test
