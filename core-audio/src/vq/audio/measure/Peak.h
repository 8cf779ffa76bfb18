#pragma once

#include <cstdint>

#include "vq/audio/measure/Interface.h"

namespace vq::audio::measure {

/**
 * Peak level in dB of the last non-empty block: 20·log10 of the largest |x|
 * over all its channels and samples, negative infinity for silence. No history
 * between blocks; rate and channel count are not used.
 */
template <typename T>
class Peak final : public Interface<T>
{
public:
    /** Always accepted; changes nothing. */
    bool prepare(std::uint32_t sampleRate, std::uint32_t channels) override;
    /** The reading goes back to 0. */
    void reset() override;
    /** A block without channels or samples keeps the reading; always true. */
    bool process(const AudioRange<const T>& block) override;
    /**
     * The reading of a non-empty block whose largest |x| (largest_magnitude of
     * vq/audio/measure/LevelSums.h) is `largest`, measured by the caller.
     */
    void take(T largest);
    T value() const override;
    T min_value() const override;

private:
    T reading = 0;
};

} // namespace vq::audio::measure
