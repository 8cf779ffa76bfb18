/*
 * Delays a multichannel stream by a fixed number of samples. `setup` gives each channel a zeroed
 * ring of `delay` samples, `process` swaps each block through the rings, and `reset` zeroes them.
 * Every channel walks from the same shared position, which advances once per block.
 */
#include "vq/orvane/DelayLine.h"

#include <algorithm>

namespace vq::orvane {

template <typename T>
void DelayLine<T>::setup(std::uint32_t newDelay, std::uint32_t channels)
{
    delay = newDelay;
    lines.resize(channels);
    for (auto& line : lines)
        line.assign(delay, T(0));
    position = 0;
}

template <typename T>
bool DelayLine<T>::process(const AudioRange<T, 16>& in, const AudioRange<T, 16>& out)
{
    if (lines.size() != in.channelCount || in.channelCount != out.channelCount || in.sampleCount != out.sampleCount)
        return false;
    const std::size_t n = in.sampleCount;
    for (std::uint32_t c = 0; c < in.channelCount; ++c)
    {
        const T* source = in.channel[c];
        T* target = out.channel[c];
        // With a delay of 0 the rings are empty, so the block passes straight through.
        if (delay == 0)
        {
            if (source != target)
                std::copy(source, source + n, target);
            continue;
        }
        // Walk the ring in contiguous runs: each run hands the stored samples
        // out and takes the new ones in their place.
        T* ring = lines[c].data();
        std::size_t at = position;
        for (std::size_t done = 0; done < n;)
        {
            // A run stops at the block's end or the ring's end. For example, with delay 4,
            // position 3 and 5 samples, the runs are 1 then 4.
            const std::size_t run = std::min<std::size_t>(n - done, delay - at);
            // In place, copying the stored samples out first would overwrite the input, so the
            // ranges are swapped instead.
            if (source == target)
                std::swap_ranges(ring + at, ring + at + run, target + done);
            else
            {
                std::copy(ring + at, ring + at + run, target + done);
                std::copy(source + done, source + done + run, ring + at);
            }
            done += run;
            at = (at + run == delay) ? 0 : at + run;
        }
    }
    if (delay != 0)
        position = (position + n % delay) % delay;
    return true;
}

template <typename T>
void DelayLine<T>::reset()
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), T(0));
    position = 0;
}

template class DelayLine<float>;
template class DelayLine<double>;

} // namespace vq::orvane
