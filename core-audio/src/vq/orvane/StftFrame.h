#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::orvane {

/**
 * Analysis side of a short-time Fourier transform with 50 % overlap: every
 * call takes one new block of `hop` samples and builds the windowed frame
 * [previous block, new block] × window (2 × hop values).
 *
 * setup allocates; process and reset allocate nothing. All methods run on the
 * thread that owns the object (the audio thread once set up).
 */
template <typename T>
class StftFrame
{
public:
    /** Blocks per frame: the previous one and the new one. */
    static constexpr std::uint32_t blocksPerFrame = 2;

    /**
     * Sets the hop and shares the window (2 × hop values); the history becomes
     * one block of zeros. Returns false, changing nothing, when the window
     * does not hold exactly 2 × hop values. Allocates.
     */
    bool setup(std::uint64_t hopSamples, std::shared_ptr<const std::vector<T>> sharedWindow);

    /**
     * Writes the windowed frame of the newest block into `frame`
     * (`frameLength` = 2 × hop) and keeps `input` (`inputLength` = hop) as the
     * history of the next call. Returns false, writing nothing, on any other
     * length. `frame` and `input` must not overlap.
     */
    bool process(T* frame, std::size_t frameLength, const T* input, std::size_t inputLength) noexcept;

    /** Zeroes the history. */
    void reset() noexcept;

    std::uint32_t hop() const { return hopLength; }

private:
    std::uint32_t hopLength = 0;
    std::vector<T> history;
    std::shared_ptr<const std::vector<T>> window;
};

} // namespace vq::orvane
