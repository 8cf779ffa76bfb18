/*
 * Block-ramp kernels over rows of samples: ramped weighted sums of rows, linking rows to their
 * shared sum, and scaling a row with an optional add into a total. Each public function hands its
 * kernel to simd::run, which runs the kernel's run in a chosen SIMD form. Each kernel processes
 * whole vectors first and finishes the last samples in a scalar loop. Ramp values in the vector
 * loop come from LaneRamp::at; the scalar tail calls SampleRamp's own at, and both are evaluated
 * at the positions held in the index array.
 */
#include "vq/orvane/RampedRows.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <algorithm>
#include <cmath>

namespace vq::orvane {

namespace {

/** Every lane exactly x, −0 included (the ramps keep the sign a scalar expression gives them). */
template <typename V, typename T>
VQ_SIMD_INLINE V broadcast(T x)
{
    // splat gives +0 for −0, so the lanes are negated to restore −0. Example: x −0 yields −0 in
    // every lane, while x 2 yields 2 unchanged.
    const V lanes = simd::splat<V>(x); // 0 + x: +0 for −0
    return x == T(0) && std::signbit(x) ? -lanes : lanes;
}

/** A ramp's start, step, end and target in every lane. */
template <typename V>
struct LaneRamp
{
    V start = {};
    V step = {};
    V end = {};
    V target = {};

    LaneRamp() = default;
    template <typename T>
    VQ_SIMD_INLINE explicit LaneRamp(SampleRamp<T> ramp)
        : start(broadcast<V>(ramp.start)), step(broadcast<V>(ramp.step)), end(broadcast<V>(ramp.end)),
          target(broadcast<V>(ramp.target))
    {}
    // Per lane, before end the value follows start + index×step; from end on it holds target.
    // Example: start 1, step −0.25, end 2, target 0 at indices 0..3 gives 1, 0.75, 0, 0.
    VQ_SIMD_INLINE V at(V index) const { return index < end ? start + index * step : target; }
};

template <typename T>
VQ_SIMD_INLINE T ramp_at(SampleRamp<T> ramp, T index)
{
    return ramp.at(index);
}

template <typename T>
struct AddRampedRows
{
    static constexpr bool hasAvx512Form = true;
    /** Rows added per pass: their ramps stay in registers. */
    static constexpr std::size_t rowsPerPass = 4;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(const T* own, const T* const* others, const SampleRamp<T>* ramps,
                                   std::size_t otherCount, const T* index, std::size_t length, T* output) noexcept
    {
        // More rows than a pass holds continue from the output: the sums go on in the same order.
        std::size_t done = 0;
        // The do-while runs at least once, so with no other rows pass<0> still copies own into
        // output. Example: 6 rows run a pass of 4 reading own, then a pass of 2 reading output.
        do
        {
            const std::size_t count = std::min(otherCount - done, rowsPerPass);
            const T* from = done == 0 ? own : output;
            switch (count)
            {
            case 0:
                pass<0, F>(from, others, ramps, index, length, output);
                break;
            case 1:
                pass<1, F>(from, others + done, ramps + done, index, length, output);
                break;
            case 2:
                pass<2, F>(from, others + done, ramps + done, index, length, output);
                break;
            case 3:
                pass<3, F>(from, others + done, ramps + done, index, length, output);
                break;
            default:
                pass<4, F>(from, others + done, ramps + done, index, length, output);
                break;
            }
            done += count;
        } while (done < otherCount);
    }

    template <std::size_t count, simd::Form F>
    static VQ_SIMD_INLINE void pass(const T* own, const T* const* others, const SampleRamp<T>* ramps, const T* index,
                                    std::size_t length, T* output) noexcept
    {
        using V = simd::FormVector<T, F>;
        constexpr std::size_t lanes = simd::lane_count<V>;
        // The array is never zero-sized, as the language requires; pass<0> does not use it.
        LaneRamp<V> weights[count > 0 ? count : 1];
        for (std::size_t j = 0; j < count; ++j)
            weights[j] = LaneRamp<V>(ramps[j]);
        std::size_t k = 0;
        for (; k + lanes <= length; k += lanes)
        {
            const V at = simd::load_as<V>(index + k);
            V sum = simd::load_as<V>(own + k);
            for (std::size_t j = 0; j < count; ++j)
                sum = sum + weights[j].at(at) * simd::load_as<V>(others[j] + k);
            simd::store(output + k, sum);
        }
        // The scalar tail keeps the same order of additions for the samples that do not fill a
        // vector.
        for (; k < length; ++k)
        {
            T sum = own[k];
            for (std::size_t j = 0; j < count; ++j)
                sum = sum + ramp_at(ramps[j], index[k]) * others[j][k];
            output[k] = sum;
        }
    }
};

template <typename T>
struct LinkRows
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(T* const* rows, std::size_t rowCount, SampleRamp<T> share, SampleRamp<T> keep,
                                   const T* index, std::size_t length) noexcept
    {
        using V = simd::FormVector<T, F>;
        constexpr std::size_t lanes = simd::lane_count<V>;
        // Each row becomes row×keep + share×(sum of all rows). Example: rows a and b with keep 0
        // and share 0.5 both become (a+b)/2.
        const LaneRamp<V> shares(share);
        const LaneRamp<V> keeps(keep);
        std::size_t k = 0;
        for (; k + lanes <= length; k += lanes)
        {
            const V at = simd::load_as<V>(index + k);
            V sum = simd::load_as<V>(rows[0] + k);
            for (std::size_t c = 1; c < rowCount; ++c)
                sum = sum + simd::load_as<V>(rows[c] + k);
            // The sum is complete before any row in the chunk is stored, so every row is mixed
            // from the original values.
            sum = sum * shares.at(at);
            const V kept = keeps.at(at);
            for (std::size_t c = 0; c < rowCount; ++c)
                simd::store(rows[c] + k, simd::load_as<V>(rows[c] + k) * kept + sum);
        }
        for (; k < length; ++k)
        {
            T sum = rows[0][k];
            for (std::size_t c = 1; c < rowCount; ++c)
                sum = sum + rows[c][k];
            sum = sum * ramp_at(share, index[k]);
            const T kept = ramp_at(keep, index[k]);
            for (std::size_t c = 0; c < rowCount; ++c)
                rows[c][k] = rows[c][k] * kept + sum;
        }
    }
};

template <typename T>
struct ApplyRampAndAdd
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(T* work, T* total, SampleRamp<T> ramp, const T* index, std::size_t length) noexcept
    {
        using V = simd::FormVector<T, F>;
        constexpr std::size_t lanes = simd::lane_count<V>;
        const LaneRamp<V> ramps(ramp);
        std::size_t k = 0;
        for (; k + lanes <= length; k += lanes)
        {
            // The scaled row replaces work and is also added into total.
            const V scaled = simd::load_as<V>(work + k) * ramps.at(simd::load_as<V>(index + k));
            simd::store(work + k, scaled);
            simd::store(total + k, simd::load_as<V>(total + k) + scaled);
        }
        for (; k < length; ++k)
        {
            const T scaled = work[k] * ramp_at(ramp, index[k]);
            work[k] = scaled;
            total[k] = total[k] + scaled;
        }
    }
};

template <typename T>
struct ApplyRamp
{
    static constexpr bool hasAvx512Form = true;

    template <simd::Form F>
    static VQ_SIMD_INLINE void run(T* work, SampleRamp<T> ramp, const T* index, std::size_t length) noexcept
    {
        using V = simd::FormVector<T, F>;
        constexpr std::size_t lanes = simd::lane_count<V>;
        const LaneRamp<V> ramps(ramp);
        std::size_t k = 0;
        for (; k + lanes <= length; k += lanes)
            simd::store(work + k, simd::load_as<V>(work + k) * ramps.at(simd::load_as<V>(index + k)));
        for (; k < length; ++k)
            work[k] = work[k] * ramp_at(ramp, index[k]);
    }
};

} // namespace

template <typename T>
void add_ramped_rows(const T* own, const T* const* others, const SampleRamp<T>* ramps, std::size_t otherCount,
                     const T* index, std::size_t length, T* output) noexcept
{
    simd::run<AddRampedRows<T>>(own, others, ramps, otherCount, index, length, output);
}

template <typename T>
void link_rows(T* const* rows, std::size_t rowCount, SampleRamp<T> share, SampleRamp<T> keep, const T* index,
               std::size_t length) noexcept
{
    // A row count of 0 is skipped because the kernel reads rows[0] unconditionally.
    if (rowCount != 0)
        simd::run<LinkRows<T>>(rows, rowCount, share, keep, index, length);
}

template <typename T>
void apply_ramp_and_add(T* work, T* total, SampleRamp<T> ramp, const T* index, std::size_t length) noexcept
{
    simd::run<ApplyRampAndAdd<T>>(work, total, ramp, index, length);
}

template <typename T>
void apply_ramp(T* work, SampleRamp<T> ramp, const T* index, std::size_t length) noexcept
{
    simd::run<ApplyRamp<T>>(work, ramp, index, length);
}

// Explicit instantiations for float and double.
template void add_ramped_rows<float>(const float*, const float* const*, const SampleRamp<float>*, std::size_t,
                                     const float*, std::size_t, float*) noexcept;
template void add_ramped_rows<double>(const double*, const double* const*, const SampleRamp<double>*, std::size_t,
                                      const double*, std::size_t, double*) noexcept;
template void link_rows<float>(float* const*, std::size_t, SampleRamp<float>, SampleRamp<float>, const float*,
                               std::size_t) noexcept;
template void link_rows<double>(double* const*, std::size_t, SampleRamp<double>, SampleRamp<double>, const double*,
                                std::size_t) noexcept;
template void apply_ramp_and_add<float>(float*, float*, SampleRamp<float>, const float*, std::size_t) noexcept;
template void apply_ramp_and_add<double>(double*, double*, SampleRamp<double>, const double*, std::size_t) noexcept;

template void apply_ramp<float>(float*, SampleRamp<float>, const float*, std::size_t) noexcept;
template void apply_ramp<double>(double*, SampleRamp<double>, const double*, std::size_t) noexcept;

} // namespace vq::orvane
