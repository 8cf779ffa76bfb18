#pragma once

#include <cstdint>

namespace vq::orvane {

/**
 * The dynamics state and settings of one internal channel of one band.
 * Thresholds are linear amplitudes, ratios are held as 1/ratio, times in ms.
 * set_dynamic writes the times and the current halves of the ramps; the band
 * stage advances the ramps at the end of every block.
 */
template <typename T>
struct DetectorChannel
{
    /** Attack time where the attack control is 1. */
    T attackMinMs = T(0);
    /** Attack time where the attack control is 0. */
    T attackMaxMs = T(0);
    /** Release time where the release control is 1. */
    T releaseMinMs = T(0);
    /** Release time where the release control is 0. */
    T releaseMaxMs = T(0);
    /** Largest gain-computer output since last handed to the band meters. */
    T blockMaxGain = T(0);
    /** Smallest gain-computer output since last handed to the band meters. */
    T blockMinGain = T(0);
    /** Shapes the automatic make-up gain: 1.6 in the engine's own precision. */
    T autoGainDivisor = T(1.6);
    T inverseRatioPrev = T(0);
    T inverseRatioCur = T(0);
    T thresholdPrev = T(0);
    T thresholdCur = T(0);
    /** Processing rate in Hz. */
    std::uint32_t sampleRate = 0;
    /** Envelope follower state. */
    T envelope = T(0);
};

} // namespace vq::orvane
