#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "vq/orvane/DetectorChannel.h"
#include "vq/orvane/StaticParameters.h"

namespace vq::orvane {

/**
 * Everything one band of the engine keeps: its detectors, the control ramps
 * set_dynamic writes (link, weighting, volume) and the per-block scratch of its
 * band stage. The engine holds one per band, lowest band first, and sizes all
 * scratch at set-up for its longest block, so the band stage never allocates.
 */
template <typename T>
struct BandState
{
    /** A block ramp: the block glides from `prev` to `cur`, then `prev` := `cur`. */
    struct Ramp
    {
        T prev = T(0);
        T cur = T(0);
    };

    /** Channel-link amount 0..1, a block ramp. */
    T linkPrev = T(0);
    T linkCur = T(0);
    /** One per internal channel. */
    std::vector<DetectorChannel<T>> detectors;
    /** Per-block scratch, one entry per processing-rate sample. */
    std::vector<T> attackTimes;
    std::vector<T> releaseTimes;
    std::vector<T> envelopes;
    /** Internal channel count. */
    std::uint32_t channels = 0;
    /** Clamp of the gain computer's output. */
    T gainFloor = T(0);
    T gainCeiling = std::numeric_limits<T>::infinity();
    /** Automatic make-up gain on. */
    bool autoGain = false;
    /** The engine's band-weighting rows, one per band; null until set-up. */
    const std::vector<typename StaticParameters<T>::BandWeights>* bandWeights = nullptr;
    /** Band-weighting amount 0..1, a block ramp. */
    T weightingPrev = T(0);
    T weightingCur = T(0);
    /** Detector input, channel after channel. */
    std::vector<T> detectorSignal;
    /** Sum of the detector channels for the channel link. */
    std::vector<T> linkSum;
    /** Number of engine bands. */
    std::uint32_t bandCount = 0;
    /** This band's position among the engine's bands, 0 = lowest. */
    std::uint32_t bandIndex = 0;
    /** Linear band volume per internal channel (volume and trim, 0 when silenced), block ramps. */
    std::vector<Ramp> volumes;
};

} // namespace vq::orvane
