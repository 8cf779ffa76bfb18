#pragma once

#include <cstddef>
#include <limits>

namespace vq::orvane {

/**
 * A control that is either held (every sample uses `start`) or glides one
 * step ahead of the block ramp (sample k uses start + (k + 1)·step, so the
 * last sample reaches the new value; from k + 1 ≥ end on it is `target`
 * exactly): the threshold and the inverse ratio of the gain computer.
 */
template <typename T>
struct GainCurveRamp
{
    T start = T(0);
    T step = T(0);
    bool moves = false;
    T end = std::numeric_limits<T>::infinity();
    T target = T(0);
};

/**
 * The gain computer's static curve over a block:
 *   gain[k] = (envelope[k]/θ_k)^(ρ_k − 1) where envelope[k] > θ_k, else 1,
 * with θ_k and ρ_k (the inverse ratio) from their ramps, the ramps and the
 * quotient formed in T as a scalar loop would. The power runs several samples
 * at a time with range reduction and polynomials instead of a power function
 * per sample:
 * - double: e^(y·ln x) in double, relative error below (4 + |ln gain|)·2^−52
 *   (the rounding of y·ln x carries over into the exponential);
 * - float: 2^(y·log2 x) in float with the exponent's whole part kept exact,
 *   relative error below 2.5·2^−23 for |ρ − 1| ≤ 1 (ratios from 1/2 up),
 *   growing by about 2^−23 per unit of |ρ − 1| beyond (strong expansion).
 * An envelope at or below the threshold gives exactly 1. Every sample goes
 * through the same vector code wherever the block starts or ends, so the
 * result does not depend on how a stream is cut into blocks.
 *
 * `index` holds 0, 1, 2 … as T (at least `length` entries). Allocates nothing;
 * safe on the audio thread.
 */
template <typename T>
void gain_curve(const T* envelope, const T* index, std::size_t length, GainCurveRamp<T> threshold,
                GainCurveRamp<T> inverseRatio, T* gain) noexcept;

} // namespace vq::orvane
