#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

/**
 * A view of a block of multi-channel audio; it owns no memory.
 * Channel pointers at and above `channelCount` are not read.
 * Multichannel work buffers hold their channels one after the other
 * (channel c at c × length) and are viewed through such ranges.
 */
template <typename T, std::size_t MaxChannels = 16>
struct AudioRange
{
    static constexpr std::size_t maxChannels = MaxChannels;

    T* channel[MaxChannels] = {};
    std::uint32_t channelCount = 0;
    std::size_t sampleCount = 0;
};

/** A range over `channels` channels of `samples` samples stored back to back in `data`. */
template <typename T, std::size_t MaxChannels = 16>
AudioRange<T, MaxChannels> make_range(T* data, std::uint32_t channels, std::size_t samples)
{
    AudioRange<T, MaxChannels> range;
    range.channelCount = channels;
    range.sampleCount = samples;
    for (std::uint32_t c = 0; c < channels && c < MaxChannels; ++c)
        range.channel[c] = data + c * samples;
    return range;
}

/** Samples `offset` … offset + samples − 1 of every channel of `range`; a range without channels stays empty. */
template <typename T, std::size_t MaxChannels>
AudioRange<T, MaxChannels> sub_range(const AudioRange<T, MaxChannels>& range, std::size_t offset, std::size_t samples)
{
    AudioRange<T, MaxChannels> piece = range;
    for (std::uint32_t c = 0; c < range.channelCount; ++c)
        piece.channel[c] += offset;
    piece.sampleCount = range.channelCount != 0 ? samples : 0;
    return piece;
}

} // namespace vq
