#pragma once

#include <cstddef>
#include <limits>

namespace vq::orvane {

/**
 * A gain that glides over an engine block, evaluated at each sample's place k
 * in the whole block (also when the block runs in pieces): start + index[k]·step,
 * where `index` holds k as T, until the glide ends: from index[k] ≥ end on the
 * gain is `target` exactly. A ramp over the whole block never ends in it (end
 * is +∞).
 */
template <typename T>
struct SampleRamp
{
    T start = T(0);
    T step = T(0);
    T end = std::numeric_limits<T>::infinity();
    T target = T(0);

    /** The ramp's value at position `index` of the block. */
    T at(T index) const { return index < end ? start + index * step : target; }
};

/**
 * The band stage's passes over rows of samples scaled by block ramps. The
 * samples run several at a time in the widest instruction-set form; every lane
 * takes the operations of the scalar expressions below in their order, so the
 * results are the same bit for bit in every form and wherever a piece starts.
 * r(k) stands for ramp.start + index[k]·ramp.step. No row may overlap another
 * except where said. Allocate nothing; safe on the audio thread.
 */

/**
 * A band's detector input: output[k] = (…((own[k] + r₀(k)·others[0][k]) +
 * r₁(k)·others[1][k]) + …), with ramp j for others[j], the terms added in
 * the order of `others` (none: a copy of `own`). `output` may be `own`.
 */
template <typename T>
void add_ramped_rows(const T* own, const T* const* others, const SampleRamp<T>* ramps, std::size_t otherCount,
                     const T* index, std::size_t length, T* output) noexcept;

/**
 * The channel link over `rowCount` rows, in place: with the sum
 * s(k) = (…(rows[0][k] + rows[1][k]) + …)·share(k), every row becomes
 * rows[c][k]·keep(k) + s(k).
 */
template <typename T>
void link_rows(T* const* rows, std::size_t rowCount, SampleRamp<T> share, SampleRamp<T> keep, const T* index,
               std::size_t length) noexcept;

/** A band's volume into the band total: work[k] := work[k]·r(k), then total[k] += work[k]. */
template <typename T>
void apply_ramp_and_add(T* work, T* total, SampleRamp<T> ramp, const T* index, std::size_t length) noexcept;

/** A gliding gain over a row in place: work[k] := work[k]·r(k). */
template <typename T>
void apply_ramp(T* work, SampleRamp<T> ramp, const T* index, std::size_t length) noexcept;

} // namespace vq::orvane
