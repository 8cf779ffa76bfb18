#pragma once

#include "vq/AudioRange.h"
#include "vq/orvane/DetectorChannel.h"
#include "vq/orvane/OutputFilter.h"
#include "vq/orvane/StaticParameters.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vq::orvane {

/** The engine buffers one band stage reads and writes, all at the processing rate. */
template <typename T>
struct BandBlock
{
    /** Every band's signal: band b, channel c at (b × channels + c) × length. */
    const T* bandSignals = nullptr;
    /** Attack and release controls (0..1), channel c at c × length. */
    const T* attackControls = nullptr;
    const T* releaseControls = nullptr;
    /** Receives the processed band (after the band volume), channel c at c × length. */
    T* work = nullptr;
    /** 0, 1, 2, … as T, at least `length` entries: sample positions for the block ramps. */
    const T* sampleIndex = nullptr;
    /** Processing-rate samples per channel. */
    std::size_t length = 0;
};

/**
 * One band of the engine: its detectors, control ramps and output filter,
 * and the band stage that compresses (or expands) the band (the band split
 * that feeds it is the engine's). The engine holds one per band, lowest band
 * first; scratch is
 * sized at set-up for the engine's longest block, so the band stage never
 * allocates.
 *
 * The band stage: detector = band signal + the other bands scaled by the
 * band weighting + the channel mean by the channel link; an envelope with
 * program-dependent attack and release (each time covers 99 % of a step);
 * gain = (envelope / threshold)^(1/ratio − 1) above the threshold, 1 at or
 * below; optional make-up gain; band output before the band volume.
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

    /**
     * Steps of the band stage up to the band volume, on band `bandIndex` of
     * `block`: builds the detector, runs the gain function, applies the gain,
     * writes the band output into `output` (when it is empty, nothing is
     * computed and the output filter only takes in the band's history) and
     * applies the band volume; the processed band is left in `block.work`.
     * Advances the weighting, link, threshold and ratio ramps (the volume
     * ramps advance with the engine block). False on a shape mismatch.
     */
    bool process(const BandBlock<T>& block, const AudioRange<T, 16>& output);

    /** Sizes the detector scratch for blocks of up to `maxLength` processing-rate samples. */
    void reserve(std::size_t maxLength);

    /** Channel-link amount 0..1, a block ramp. */
    T linkPrev = T(0);
    T linkCur = T(0);
    /** One per internal channel. */
    std::vector<DetectorChannel<T>> detectors;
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
    /** Per-sample scratch, channel after channel: envelopes, attack and release coefficients. */
    std::vector<T> envelopes;
    std::vector<T> attackCoefficients;
    std::vector<T> releaseCoefficients;
    /** Number of engine bands. */
    std::uint32_t bandCount = 0;
    /** This band's position among the engine's bands, 0 = lowest. */
    std::uint32_t bandIndex = 0;
    /** Linear band volume per internal channel (volume and trim, 0 when silenced), block ramps. */
    std::vector<Ramp> volumes;
    /** Brings the band output back to the host rate and the external channels. */
    OutputFilter<T> outputFilter;

private:
    void weight_detector(const BandBlock<T>& block);
    void link_detector(std::size_t length, const T* index);
    void follow_envelopes(const BandBlock<T>& block);
    void gain_function(const BandBlock<T>& block, std::uint32_t channel);
};

} // namespace vq::orvane
