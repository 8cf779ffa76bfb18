#pragma once

#include <cstdint>

#include "vq/audio/measure/Interface.h"

namespace vq::audio::measure {

/**
 * RMS level in dB of the last non-empty block, over all its channels and
 * samples: 20·log10 √(Σx² / (channels × samples)), negative infinity for
 * silence. No history between blocks; rate and channel count are not used.
 * The float instance sums and takes the logarithm in single precision.
 */
template <typename T>
class RMS final : public Interface<T>
{
public:
    /** Always accepted; changes nothing. */
    bool prepare(std::uint32_t sampleRate, std::uint32_t channels) override;
    /** The reading goes back to 0. */
    void reset() override;
    /** A block without channels or samples keeps the reading; always true. */
    bool process(const AudioRange<const T>& block) override;
    /**
     * The reading of a non-empty block of `count` samples over all channels
     * whose Σx² (sum_of_squares of vq/audio/measure/LevelSums.h) is
     * `sumOfSquares`, measured by the caller.
     */
    void take(T sumOfSquares, T count);
    T value() const override;
    T min_value() const override;

private:
    T reading = 0;
};

} // namespace vq::audio::measure
