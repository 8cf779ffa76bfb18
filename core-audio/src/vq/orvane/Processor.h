#pragma once

#include <cstdint>
#include <vector>

#include "vq/AudioRange.h"
#include "vq/orvane/BandState.h"
#include "vq/orvane/StaticParameters.h"

namespace vq::orvane {

/**
 * The engine core: every piece of state of one multiband dynamics engine,
 * assembled from three policies:
 * - CentreExtraction: the centre-extraction switch and block length
 *   (vq::orvane::policy::CenterExtractor);
 * - Buffering: the buffering in front of the per-block function
 *   (vq::orvane::policy::PingPongBuffer), which holds that function;
 * - Feedback: the meter sets and the meter block (vq::orvane::v3::FeedbackMgr).
 *
 * Threads: set up on the thread that builds the engine; afterwards driven by
 * one thread at a time (normally the audio thread). Nothing here locks.
 * The engine holds pointers into itself and is never copied or moved.
 */
template <typename T, typename CentreExtraction, typename Buffering, typename Feedback>
class Processor : public CentreExtraction, public Buffering, public Feedback
{
public:
    using Range = AudioRange<T, 16>;

    Processor() = default;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    /**
     * Returns the signal state to silence and settles the control ramps
     * (previous := current, except band weighting). Keeps every setting and
     * size, and the band filters' convolution history. Allocates nothing.
     */
    void reset();

    /** Internal channel count: 3 with centre extraction, else the external channel count. */
    std::uint32_t internal_channels() const { return this->enabled ? 3u : this->channels; }

    /** Band-weighting rows; every band state refers to this list. */
    std::vector<typename StaticParameters<T>::BandWeights> bandWeights;
    /** Detection amount 0..1 of the automatic time control. */
    T detection = T(0);
    /** One per band, lowest band first. */
    std::vector<BandState<T>> bandStates;
    /** Copy of the record the engine was set up from. */
    StaticParameters<T> parameters;
    /** Latency in host-rate samples. */
    std::uint32_t latency = 0;
    /** Oversampling factor m = processing rate / host rate. */
    std::uint32_t oversampling = 0;

    /** Global controls: block ramps written by set_dynamic, advanced at the end of every block. */
    bool parallelPrev = false;
    bool parallelCur = false;
    bool bypassPrev = false;
    bool bypassCur = false;
    T inputGainPrev = T(0);
    T inputGainCur = T(0);
    T outputGainPrev = T(0);
    T outputGainCur = T(0);
};

} // namespace vq::orvane
