#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::orvane {

/**
 * A direct-form FIR filter for several channels, each with its own state:
 * output k is Σ taps[i]·x[k − i] over the channel's input stream x across
 * calls (zeros before the first input after set-up or reset).
 *
 * `process_decimated` computes only the outputs at indices 0, factor,
 * 2·factor … of each block, yet keeps the complete input history, so its
 * samples are exactly those of `process` at the same indices. Symmetric taps
 * (linear phase) are recognised at set-up and filtered with half the
 * multiplications; the dot products run as a kernel of vq/simd/Dispatch.h.
 *
 * `setup` allocates; `process`, `process_decimated`, `skip` and `reset` never do.
 * Threads: set-up on the building thread, the rest on the audio thread.
 */
template <typename T>
class FirFilter
{
public:
    /**
     * Copies the taps and gives every channel a zeroed history. Returns false,
     * changing nothing, for null taps or fewer than 2 taps.
     */
    bool setup(const T* taps, std::uint32_t tapCount, std::uint32_t channels);

    /** Zeroes every channel's history. */
    void reset();

    /**
     * Filters `count` samples of one channel into `output` (which must not
     * overlap `input`). False, with nothing changed, for a channel that was
     * not set up.
     */
    bool process(std::uint32_t channel, const T* input, T* output, std::size_t count);

    /**
     * Filters `count` samples of one channel and writes only the outputs at
     * block indices 0, factor, 2·factor … (⌈count/factor⌉ samples) to
     * `output`. False, with nothing changed, for a channel that was not set
     * up or a factor of 0.
     */
    bool process_decimated(std::uint32_t channel, const T* input, std::size_t count, std::uint32_t factor, T* output);

    /**
     * Takes `count` samples of one channel into its history without computing
     * any output, so that later outputs are those of an unbroken stream. False,
     * with nothing changed, for a channel that was not set up.
     */
    bool skip(std::uint32_t channel, const T* input, std::size_t count);

    /** Number of taps − 1: the length of each channel's history. */
    std::uint32_t history_length() const { return delayLength; }
    /** Channels set up. */
    std::uint32_t channels() const { return static_cast<std::uint32_t>(delayLines.size()); }

private:
    /** Room in a channel's line beyond its history, for the inputs that slide the history along it. */
    static constexpr std::size_t slackLength = 512;

    void filter(std::uint32_t channel, const T* input, std::size_t count, std::size_t step, T* output);
    /**
     * Makes room for the first min(count, delayLength) of `count` new inputs right after channel
     * `channel`'s history and puts them there: the history followed by them is then the window
     * of the block's first outputs. Returns the history's start.
     */
    T* append_head(std::uint32_t channel, const T* input, std::size_t count);
    /** The history after `count` more inputs, once append_head has put their head after it. */
    void advance(std::uint32_t channel, const T* input, std::size_t count);

    /** Taps in reverse order, so an output is the dot product with its input window, oldest first. */
    std::vector<T> reversedTaps;
    /** The taps equal their reverse. */
    bool symmetric = false;
    /** Number of taps − 1: the length of each channel's history. */
    std::uint32_t delayLength = 0;
    /**
     * Per channel, delayLength + max(delayLength, slackLength) samples: its last `delayLength`
     * inputs, oldest first, from historyStarts[channel] on. Short blocks slide the history along the
     * line instead of moving it, and only a history at the line's end moves back to its start.
     */
    std::vector<std::vector<T>> delayLines;
    std::vector<std::size_t> historyStarts;
};

} // namespace vq::orvane
