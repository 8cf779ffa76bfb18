#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::orvane {

/**
 * Synthesis side of a short-time Fourier transform with 50 % overlap: every
 * call takes one processed frame of 2 × hop samples, windows it again and
 * returns hop output samples: the first half of this frame added to the
 * second half of the previous one. With the sine window of the analysis
 * (w[i]² + w[i + hop]² = 1) an unchanged frame sequence reproduces the
 * input exactly, hop samples late.
 *
 * setup allocates; process and reset allocate nothing. All methods run on the
 * thread that owns the object (the audio thread once set up).
 */
template <typename T>
class OverlapAdd
{
public:
    /** Blocks per frame: the frame overlaps the next one by one block. */
    static constexpr std::uint32_t blocksPerFrame = 2;

    /**
     * Sets the hop and shares the window (2 × hop values); the pending tail
     * becomes one block of zeros. Returns false, changing nothing, when the
     * window does not hold exactly 2 × hop values. Allocates.
     */
    bool setup(std::uint64_t hopSamples, std::shared_ptr<const std::vector<T>> sharedWindow);

    /**
     * Writes hop samples to `output` (`outputLength` = hop): the pending tail
     * plus the windowed first half of `frame` (`frameLength` = 2 × hop); the
     * windowed second half becomes the new pending tail. Returns false,
     * writing nothing, on any other length. `output` and `frame` must not
     * overlap.
     */
    bool process(T* output, std::size_t outputLength, const T* frame, std::size_t frameLength) noexcept;

    /** Zeroes the pending tail. */
    void reset() noexcept;

    std::uint32_t hop() const { return hopLength; }

private:
    std::uint32_t hopLength = 0;
    std::vector<T> pending;
    std::shared_ptr<const std::vector<T>> window;
};

} // namespace vq::orvane
