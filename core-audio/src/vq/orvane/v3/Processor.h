#pragma once

#include "vq/AudioRange.h"
#include "vq/orvane/Processor.h"
#include "vq/orvane/policy/CenterExtractor.h"
#include "vq/orvane/policy/PingPongBuffer.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/FeedbackMgr.h"
#include "vq/orvane/v3/Interface.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"
#include "vq/profile/Session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vq::orvane::v3 {

/**
 * The concrete engine behind Interface, in sample type T (float for qualities
 * 0 and 1, double for quality 2): the engine core plus the static record, the
 * per-band settings staged by set_dynamic, the chunking of host blocks and the
 * profiling session. Built only by Constructor, which hands out engines whose
 * set-up succeeded.
 *
 * Host samples enter bounded: a non-finite sample as 0, a finite one beyond
 * ±inputLimit as ±inputLimit.
 *
 * Threads: set up on the building thread; then set_dynamic, process, reset,
 * reset_meters and meters run on one thread at a time and allocate nothing.
 */
template <typename T>
class Processor : public Interface,
                  public orvane::Processor<T, policy::CenterExtractor<T>, policy::PingPongBuffer<T>, FeedbackMgr<T>>
{
public:
    using Core = orvane::Processor<T, policy::CenterExtractor<T>, policy::PingPongBuffer<T>, FeedbackMgr<T>>;
    using Range = AudioRange<T, 16>;
    using BlockCallback = std::function<bool(const Range&, const std::vector<Range>&)>;

    /** Channel and band layout of the record, checked by set_dynamic. */
    struct Layout
    {
        std::int32_t topology = 0;
        std::uint8_t bandEnabled[BandLayout::count] = {};
        /** 3 with centre extraction, else the external channel count. */
        std::uint32_t internalChannels = 0;
        /** External channel count. */
        std::uint32_t channels = 0;
        /** Number of set band flags. */
        std::uint32_t enabledBands = 0;
    };

    /** One internal channel's dynamics settings, converted to linear units. */
    struct ChannelSettings
    {
        T ratio = T(1);
        /** Linear amplitude. */
        T threshold = T(1);
        T attackMinMs = T(300);
        T attackMaxMs = T(400);
        T releaseMinMs = T(300);
        T releaseMaxMs = T(400);
    };

    /** One enabled band's settings as staged from the last per-block record. */
    struct BandSettings
    {
        T channelLink = T(0);
        bool autoGain = false;
        /** One per internal channel. */
        std::vector<ChannelSettings> channelSettings;
        T weighting = T(0);
        /** Linear band volume (volume plus trim, 0 when silenced), one per internal channel. */
        std::vector<T> gains;
    };

    /**
     * Largest magnitude a host sample enters the engine with: 2^20, about
     * +120 dBFS, far above any real signal. Bounding the input keeps every
     * product and sum of squares finite in single precision for all settings
     * the plug-in's parameters allow (measured: the float engine overflows
     * from about 1e11 at the extremes of those ranges).
     */
    static constexpr float inputLimit = 1048576.0f;

    Processor();
    ~Processor() override;

    /**
     * Sets the engine up for `record`: checks the rate, picks the oversampling
     * factor, merges the crossovers of disabled bands, takes the band-filter
     * bank from the process-wide cache (designing it on a miss), computes the
     * band weights and readies the core (its band split planned for host
     * blocks of up to `maximumBlockSize` samples) and the interface layer.
     * False when the record is refused; the engine must then be discarded.
     * Called once, by Constructor, off the audio thread.
     */
    bool initialize(const parameter::Static& record,
                    std::uint32_t maximumBlockSize = Constructor::defaultMaximumBlockSize);

    std::int32_t latency() const override;
    const parameter::Static& static_parameters() const override;
    bool set_dynamic(const parameter::Dynamic& record) override;
    void reset() override;
    bool process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples) override;
    void reset_meters() override;
    const Meters& meters() const override;

    /**
     * Readies the interface layer once the engine core is set up for `record`:
     * stores the record, fills and checks the layout, sizes the staged band
     * settings and the chunk storage, and installs the block callback. False
     * when the channel count does not fit the topology. Allocates.
     */
    bool prepare_interface(const parameter::Static& record);

    /** Taps of the oversampling low-pass in the engine's sample type (empty without oversampling). */
    std::vector<T> oversamplingTaps;
    parameter::Static staticRecord;
    Layout layout;
    std::vector<BandSettings> bandSettings;
    T pendingDetection = T(0);
    bool pendingParallel = false;
    bool pendingBypass = false;
    T pendingInputGain = T(0);
    T pendingOutputGain = T(0);
    /** Chunk geometry: external channels, engine bands, longest chunk. */
    std::uint32_t ioChannels = 0;
    std::uint32_t bandCount = 0;
    std::uint32_t blockSize = Core::maxChunk;
    /** Chunk storage, channel c at c × chunk length, and the views on it. */
    std::vector<T> blockBuffer;
    std::vector<std::vector<T>> bandBuffers;
    Range blockRange;
    std::vector<Range> bandRanges;
    /** Receives every chunk; the buffering in front of the engine core. */
    BlockCallback blockCallback;
    std::shared_ptr<profile::Session> session;

private:
    void stage_band(const parameter::Dynamic& record, std::uint32_t band, BandSettings& settings) const;
};

} // namespace vq::orvane::v3
