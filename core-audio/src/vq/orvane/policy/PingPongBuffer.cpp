#include "vq/orvane/policy/PingPongBuffer.h"

#include <algorithm>

namespace vq::orvane::policy {

template <typename T>
void PingPongBuffer<T>::setup(std::uint32_t bands, std::uint32_t channels)
{
    bandCount = bands;
    channelCount = channels;
    outputCount = (bands + 1) * channels;
    if (requestedLength == 0)
        return;
    this->configure(requestedLength, channels, outputCount);
    blockBands.assign(bandCount, Range{});
}

template <typename T>
void PingPongBuffer<T>::reset()
{
    if (requestedLength != 0)
        this->clear();
}

template <typename T>
bool PingPongBuffer<T>::step(const Range& main, const std::vector<Range>& bands)
{
    if (requestedLength == 0)
        return process(main, bands);
    if (main.channelCount != channelCount)
        return false;
    if (bands.size() != bandCount || main.channelCount == 0 || outputCount == 0 || outputCount > Range::maxChannels)
        return false;
    if (main.sampleCount == 0)
        return true;

    // Output slot j plays out into targets[j]: the main channels, then each band's channels; an
    // empty band range (an output nobody asked for) gets no targets.
    T* targets[Range::maxChannels] = {};
    for (std::uint32_t c = 0; c < channelCount; ++c)
        targets[c] = main.channel[c];
    for (std::uint32_t k = 0; k < bandCount; ++k)
        for (std::uint32_t c = 0; c < channelCount && c < bands[k].channelCount; ++c)
            targets[(k + 1) * channelCount + c] = bands[k].channel[c];

    std::size_t offset = 0;
    std::size_t rest = main.sampleCount;
    while (rest > 0)
    {
        const std::size_t taken = this->exchange(main.channel, targets, offset, rest);
        if (this->full())
        {
            Range block;
            block.channelCount = channelCount;
            block.sampleCount = requestedLength;
            for (std::uint32_t c = 0; c < channelCount; ++c)
                block.channel[c] = this->full_block(c);
            for (std::uint32_t k = 0; k < bandCount; ++k)
            {
                // A band not asked for in this call is not computed; its block plays out as silence.
                Range& band = blockBands[k];
                const bool wanted = bands[k].channelCount != 0;
                band = Range{};
                for (std::uint32_t c = 0; c < channelCount; ++c)
                {
                    T* slot = this->full_block((k + 1) * channelCount + c);
                    if (wanted)
                        band.channel[c] = slot;
                    else
                        std::fill(slot, slot + requestedLength, T(0));
                }
                if (wanted)
                {
                    band.channelCount = channelCount;
                    band.sampleCount = requestedLength;
                }
            }
            process(block, blockBands);
            this->swap();
        }
        offset += taken;
        rest -= taken;
    }
    return true;
}

template class PingPongBuffer<float>;
template class PingPongBuffer<double>;

} // namespace vq::orvane::policy
