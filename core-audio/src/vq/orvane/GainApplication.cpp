/*
 * Clamps each gain of a block, records the smallest and largest clamped gain, and overwrites the
 * gain buffer with the band sample scaled by that gain and the make-up gain. The kernel's run
 * sends whole vectors through step, finishes the leftover samples one at a time with the same
 * operations, and finally folds the per-lane extremes into the stored pair.
 */
#include "vq/orvane/GainApplication.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <algorithm>

namespace vq::orvane {

namespace {

template <typename T>
struct GainApplicationKernel
{
    /** One gain through the clamp, the extremes and the make-up gain, in lanes V. */
    template <typename V>
    static VQ_SIMD_INLINE V step(V band, V gain, T makeup, T floor, T ceiling, V& smallest, V& largest)
    {
        const V raised = gain < floor ? simd::splat<V>(floor) : gain;
        // A gain above the ceiling takes the ceiling and one below the floor takes the floor: with
        // floor 0.1 and ceiling 1, gain 1.5 gives 1 and gain 0.05 gives 0.1.
        const V clamped = gain > ceiling ? simd::splat<V>(ceiling) : raised;
        smallest = clamped < smallest ? clamped : smallest;
        largest = clamped < largest ? largest : clamped;
        return band * (clamped * makeup);
    }

    static VQ_SIMD_INLINE void run(const T* band, T makeup, T floor, T ceiling, std::size_t length, T* gain,
                                   GainExtremes<T>* extremes) noexcept
    {
        using V = simd::Vector<T>;
        constexpr std::size_t lanes = simd::lanes<T>;
        // The lane accumulators start from the stored extremes, so a block too short for one whole
        // vector still leaves them unchanged when they are folded in at the end. With the default
        // pair of 1 and 1, gains all at 0.5 end with smallest 0.5 and largest still 1.
        V smallest = simd::splat<V>(extremes->smallest);
        V largest = simd::splat<V>(extremes->largest);
        std::size_t k = 0;
        for (; k + lanes <= length; k += lanes)
            simd::store(gain + k,
                        step(simd::load(band + k), simd::load(gain + k), makeup, floor, ceiling, smallest, largest));
        T least = extremes->smallest;
        T most = extremes->largest;
        for (; k < length; ++k)
        {
            const T raised = gain[k] < floor ? floor : gain[k];
            const T clamped = gain[k] > ceiling ? ceiling : raised;
            least = clamped < least ? clamped : least;
            most = clamped < most ? most : clamped;
            gain[k] = band[k] * (clamped * makeup);
        }
        for (std::size_t l = 0; l < lanes; ++l)
        {
            least = smallest[l] < least ? smallest[l] : least;
            most = largest[l] < most ? most : largest[l];
        }
        extremes->smallest = least;
        extremes->largest = most;
    }
};

} // namespace

template <typename T>
void apply_gain(const T* band, T makeup, T floor, T ceiling, std::size_t length, T* gain,
                GainExtremes<T>& extremes) noexcept
{
    simd::run<GainApplicationKernel<T>>(band, makeup, floor, ceiling, length, gain, &extremes);
}

// Only float and double are instantiated here, so other element types do not link.
template void apply_gain<float>(const float*, float, float, float, std::size_t, float*, GainExtremes<float>&) noexcept;
template void apply_gain<double>(const double*, double, double, double, std::size_t, double*,
                                 GainExtremes<double>&) noexcept;

} // namespace vq::orvane
