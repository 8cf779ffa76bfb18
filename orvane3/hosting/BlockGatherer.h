#pragma once

#include "orvane3/hosting/EngineBlock.h"
#include "vq/buffer/PingPong.h"
#include "vq/orvane/v3/BandLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vq::jp::orvane3 {

/**
 * Gathers the host's frames into blocks of one fixed length before the engine
 * sees them, so that a host call costs the same per frame whatever its length
 * and the output does not depend on how the host cuts its stream (lv2apply
 * calls with one frame at a time; hosts cut their blocks at automation points
 * and loop ends). Every frame leaves exactly block_length() frames after it
 * entered, on the main outputs and the band outputs alike: while a block
 * fills from the host's input, the previous block's results play out in its
 * place, and when it is full the owner processes it in place. The processor
 * reports this delay with the engine's latency.
 *
 * Threads: configure allocates (construction, or prepareToPlay on the host's
 * thread while no block runs); clear and process run on the audio thread and
 * allocate, lock and wait for nothing.
 */
class BlockGatherer
{
public:
    static constexpr std::uint32_t mainChannels = 2;
    /** Two band outputs per band, as the engine writes them. */
    static constexpr std::uint32_t bandChannels = 2 * vq::orvane::v3::BandLayout::count;

    /** Blocks of `block` frames; everything starts at zero. */
    void configure(EngineBlock block);

    /** Zeroes the buffers and starts a block: the next block_length() output frames are silence. */
    void clear() noexcept { pingPong.clear(); }

    std::uint32_t block_length() const noexcept { return static_cast<std::uint32_t>(pingPong.block_length()); }

    /**
     * One host call of `numSamples` frames: `io` holds the mainChannels main channels (input and output;
     * null where the host has no such channel), `bandOutputs` the bandChannels band outputs (null: not
     * wanted). Runs processBlock(blockIo, blockBands, block_length()) for every block the call completes,
     * in place on the gathered block, its pointers null where the completing call's are. Every band slot
     * is zeroed before the block runs: a band the engine does not write, or one not wanted, plays out as
     * silence one block later.
     */
    template <typename ProcessBlock>
    void process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples,
                 ProcessBlock&& processBlock) noexcept;

private:
    static constexpr std::uint32_t slots = mainChannels + bandChannels;

    /** Slot j: main channel j below mainChannels, band output j − mainChannels above. */
    vq::buffer::PingPong<float> pingPong;
};

template <typename ProcessBlock>
void BlockGatherer::process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples,
                            ProcessBlock&& processBlock) noexcept
{
    const float* inputs[mainChannels] = {};
    float* targets[slots] = {};
    for (std::uint32_t c = 0; c < mainChannels; ++c)
        inputs[c] = targets[c] = io[c];
    for (std::uint32_t b = 0; b < bandChannels; ++b)
        targets[mainChannels + b] = bandOutputs[b];

    const std::size_t length = pingPong.block_length();
    for (std::size_t offset = 0; offset < numSamples;)
    {
        offset += pingPong.exchange(inputs, targets, offset, numSamples - offset);
        if (!pingPong.full())
            continue;
        float* blockIo[mainChannels] = {};
        float* blockBands[bandChannels] = {};
        for (std::uint32_t c = 0; c < mainChannels; ++c)
            if (io[c] != nullptr)
                blockIo[c] = pingPong.full_block(c);
        for (std::uint32_t b = 0; b < bandChannels; ++b)
        {
            float* slot = pingPong.full_block(mainChannels + b);
            std::fill(slot, slot + length, 0.0f);
            if (bandOutputs[b] != nullptr)
                blockBands[b] = slot;
        }
        processBlock(static_cast<float* const*>(blockIo), static_cast<float* const*>(blockBands),
                     static_cast<std::uint32_t>(length));
        pingPong.swap();
    }
}

} // namespace vq::jp::orvane3
