#pragma once

#include <cstdint>

namespace vq::jp::orvane3 {

/**
 * The length of the blocks the plug-in gathers the host's frames into before
 * the engine sees them: 32 frames per 48 kHz of rate, where the rate counts as
 * its nearest power-of-two multiple of 48 kHz (32 frames at 44.1 and 48 kHz,
 * 64 at 88.2 and 96, 128 at 176.4 and 192, 256 above; 32 at any rate below).
 * The host hears it as latency beside the engine's own, whatever block it
 * announces or uses: at most about 0.7 ms, and the same in every format.
 *
 * Made only from a rate, so it is never empty (a gatherer of empty blocks
 * would never fill one). A value type; any thread.
 */
class EngineBlock
{
public:
    /** Frames of an engine block at 48 kHz. */
    static constexpr std::uint32_t framesAt48k = 32;

    /** The engine block for a host at `sampleRate` (0 or below: not known yet, counted as 48 kHz). */
    static constexpr EngineBlock forRate(double sampleRate) noexcept
    {
        std::uint32_t multiple = 1;
        while (multiple < 8 && sampleRate > 48000.0 * multiple * 1.5)
            multiple *= 2;
        return EngineBlock(framesAt48k * multiple);
    }

    constexpr std::uint32_t frames() const noexcept { return length; }

    constexpr bool operator==(const EngineBlock& other) const noexcept { return length == other.length; }
    constexpr bool operator!=(const EngineBlock& other) const noexcept { return length != other.length; }

private:
    explicit constexpr EngineBlock(std::uint32_t frameCount) noexcept : length(frameCount) {}

    std::uint32_t length;
};

} // namespace vq::jp::orvane3
