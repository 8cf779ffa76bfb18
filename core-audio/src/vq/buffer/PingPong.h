#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::buffer {

/**
 * Fixed-length double buffering of a multichannel stream. Input samples are
 * collected into the write list; while they are, the read list (the previous
 * block's results) is played out in their place. When the write list holds a
 * whole block of `length` samples, the owner processes it in place
 * (full_block) and calls swap, which exchanges the two lists. Every output
 * sample thus lags its input by exactly `length` samples, whatever the sizes
 * of the pieces the stream arrives in.
 *
 * Each list holds `slots` channel buffers of `length` samples back to back
 * (channel j at j × length): the first `inputs` are filled from the input,
 * the first `outputs` are drained to the output.
 *
 * configure allocates (set-up only); clear, exchange and swap allocate nothing.
 */
template <typename T>
class PingPong
{
public:
    PingPong() = default;
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    /** Sizes both lists to max(inputs, outputs) zeroed channel buffers of `length` samples. */
    void configure(std::size_t blockLength, std::uint32_t inputChannels, std::uint32_t outputChannels);

    /** Zeroes both lists and starts a new block: read from A, write into B. */
    void clear();

    /**
     * Moves up to `count` samples, starting at `offset` in the caller's
     * channels: input channel j → write list, read list → output channel j.
     * A null input reads as zeros, a null output is skipped. Stops at the end
     * of the current block; returns the number of samples moved. Inputs are
     * copied before outputs are written, so a channel may be both.
     */
    std::size_t exchange(const T* const* in, T* const* out, std::size_t offset, std::size_t count);

    /** True when the write list holds a whole block. */
    bool full() const { return position == length; }

    /** Channel buffer j of the block being collected (the one to process when full). */
    T* full_block(std::uint32_t j) { return writeBuffer->data() + j * length; }

    /** Makes the collected block the one played out next and starts collecting a new block. */
    void swap();

    std::size_t block_length() const { return length; }
    std::size_t block_position() const { return position; }
    /** Channel buffers filled from the input. */
    std::uint32_t input_channels() const { return inputs; }
    /** Channel buffers drained to the output. */
    std::uint32_t output_channels() const { return outputs; }
    /** Which of the two lists collects the current block: 0 after configure or clear, then flipped by each swap. */
    std::uint32_t collecting_list() const { return swapped; }

private:
    std::vector<T> bufferA;
    std::vector<T> bufferB;
    std::size_t length = 0;
    std::vector<T>* readBuffer = &bufferA;
    std::vector<T>* writeBuffer = &bufferB;
    std::size_t position = 0;
    std::uint32_t swapped = 0;
    std::uint32_t inputs = 0;
    std::uint32_t outputs = 0;
    std::uint32_t slots = 0;
};

} // namespace vq::buffer
