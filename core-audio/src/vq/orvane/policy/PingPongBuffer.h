#pragma once

#include "vq/AudioRange.h"
#include "vq/buffer/PingPong.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::orvane::policy {

/**
 * The regrouping in front of the engine's per-block function in centre mode:
 * the stream is cut into blocks of exactly `length` samples, whatever the
 * host's block sizes. The main channels and every band output run through a
 * ping-pong buffer, so all of them lag the input by that length: while a
 * block fills from the input, the previous block's results play out in its
 * place, and when it is full the per-block function processes it in place.
 *
 * `setup` allocates (set-up only); `reset` and `step` allocate nothing.
 * Threads: set-up on the thread that builds the engine; `step` and `reset` on
 * the audio thread, never at the same time.
 */
template <typename T>
class PingPongBuffer
{
public:
    using Range = AudioRange<T, 16>;

    /**
     * Blocks of `length` samples (above 0) of `channels` main channels and
     * `bands` band outputs of `channels` channels each ((bands + 1) ×
     * channels at most 16); everything starts at zero.
     */
    void setup(std::uint32_t length, std::uint32_t bands, std::uint32_t channels);

    /** Zeroes the buffers: the next `length` output samples are silence. */
    void reset();

    /**
     * One piece of the stream: `main` (processed in place, the main
     * channels) and one range per band (written). Runs
     * `perBlock(block, blockBands)` on every block the piece completes (its
     * result, if any, is ignored): `block` holds the main channels,
     * `blockBands` one range per band, each in place. A band whose range is
     * empty (an output nobody asked for) gets an empty range in the
     * completed blocks, so it is not computed, and plays out as silence one
     * block later. False, with nothing touched, when the channel or band
     * count does not fit the set-up.
     */
    template <typename PerBlock>
    bool step(const Range& main, const std::vector<Range>& bands, PerBlock&& perBlock)
    {
        return step(main, bands, perBlock, [](std::size_t, std::size_t) {});
    }

    /**
     * step, with `beforePlay(position, count)` called before every stretch of the block playing
     * out is copied to the outputs: samples position … position + count − 1 of it. A per-block
     * function that leaves (part of) its block to be done later does it there, just in time.
     */
    template <typename PerBlock, typename BeforePlay>
    bool step(const Range& main, const std::vector<Range>& bands, PerBlock&& perBlock, BeforePlay&& beforePlay);

    std::size_t block_length() const { return pingPong.block_length(); }
    /** Samples of the block being collected. */
    std::size_t block_position() const { return pingPong.block_position(); }

private:
    /** After set-up and clear: every output slot of both buffers holds zeros. */
    void mark_all_silent();

    /** Channel buffer j: main channel j for j below the channel count, band k's channel c at (k + 1)·channels + c. */
    buffer::PingPong<T> pingPong;
    /** The band ranges handed to the per-block function, one per band. */
    std::vector<Range> blockBands;
    /**
     * Per list of the pair (pingPong.collecting_list()), bit j set while output slot j holds zeros: a
     * band nobody asks for is zeroed once, not with every block (a whole block of every such band at
     * once, in the call that completes it).
     */
    std::uint32_t silentSlots[2] = {};
};

template <typename T>
template <typename PerBlock, typename BeforePlay>
bool PingPongBuffer<T>::step(const Range& main, const std::vector<Range>& bands, PerBlock&& perBlock,
                             BeforePlay&& beforePlay)
{
    const std::uint32_t channels = pingPong.input_channels();
    const std::size_t bandCount = blockBands.size();
    if (main.channelCount != channels || bands.size() != bandCount)
        return false;

    // Output slot j plays out into targets[j]: the main channels, then each band's channels; an
    // empty band range (an output nobody asked for) gets no targets.
    T* targets[Range::maxChannels] = {};
    for (std::uint32_t c = 0; c < channels; ++c)
        targets[c] = main.channel[c];
    for (std::size_t k = 0; k < bandCount; ++k)
        for (std::uint32_t c = 0; c < channels && c < bands[k].channelCount; ++c)
            targets[(k + 1) * channels + c] = bands[k].channel[c];

    const std::size_t length = pingPong.block_length();
    std::size_t offset = 0;
    std::size_t rest = main.sampleCount;
    while (rest > 0)
    {
        beforePlay(pingPong.block_position(), std::min(rest, length - pingPong.block_position()));
        const std::size_t taken = pingPong.exchange(main.channel, targets, offset, rest);
        if (pingPong.full())
        {
            Range block;
            block.channelCount = channels;
            block.sampleCount = length;
            for (std::uint32_t c = 0; c < channels; ++c)
                block.channel[c] = pingPong.full_block(c);
            for (std::size_t k = 0; k < bandCount; ++k)
            {
                // A band not asked for in this piece is not computed; its block plays out as silence.
                Range& band = blockBands[k];
                const bool wanted = bands[k].channelCount != 0;
                band = Range{};
                std::uint32_t& silent = silentSlots[pingPong.collecting_list()];
                for (std::uint32_t c = 0; c < channels; ++c)
                {
                    const auto j = static_cast<std::uint32_t>((k + 1) * channels + c);
                    const std::uint32_t bit = 1u << j;
                    T* slot = pingPong.full_block(j);
                    if (wanted)
                    {
                        band.channel[c] = slot;
                        silent &= ~bit;
                    }
                    else if ((silent & bit) == 0)
                    {
                        std::fill(slot, slot + length, T(0));
                        silent |= bit;
                    }
                }
                if (wanted)
                {
                    band.channelCount = channels;
                    band.sampleCount = length;
                }
            }
            perBlock(static_cast<const Range&>(block), static_cast<const std::vector<Range>&>(blockBands));
            pingPong.swap();
        }
        offset += taken;
        rest -= taken;
    }
    return true;
}

} // namespace vq::orvane::policy
