#pragma once

#include <cstdint>

#include "vq/orvane/v3/Meters.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"

namespace vq::orvane::v3 {

/**
 * A multiband dynamics engine as the plug-in sees it. Engines come from
 * Constructor, fully set up, and are held through std::shared_ptr.
 *
 * Threads: an engine is driven by one thread at a time. set_dynamic, process,
 * reset, reset_meters and meters must never overlap on one engine (normally
 * they all run on the audio thread). latency and static_parameters read values
 * fixed at construction and may be called from any thread.
 */
class Interface
{
public:
    /** The longest call an engine processes as one block; longer ones, and those of unknown length, are cut. */
    static constexpr std::uint32_t longestBlock = 2048;

    virtual ~Interface() = default;

    /** Total latency in host-rate samples; constant for the life of the engine. */
    virtual std::int32_t latency() const = 0;

    /** The record the engine was built from, exactly as passed to the factory. */
    virtual const parameter::Static& static_parameters() const = 0;

    /**
     * Host-rate samples the engine must be fed before its delay lines and filter histories hold
     * nothing from before its start: from then on it sounds as an engine that has always run,
     * apart from its dynamics state. At least latency(); constant for the life of the engine.
     */
    virtual std::int32_t fill_length() const = 0;

    /**
     * Stages the per-block settings for the next engine block. Returns false
     * when the record is rejected part-way (detection outside 0 to 1, a ratio
     * not above 0, a threshold at or below −144 dB, an engine built without
     * enabled bands); what was applied before the failing check stays applied.
     * Allocates nothing.
     */
    virtual bool set_dynamic(const parameter::Dynamic& record) = 0;

    /**
     * Returns the signal state to silence and settles the control ramps: the
     * engine then runs as a newly built one given the same settings would
     * (except that a band-weighting change still glides in, over one block
     * or the glide length it was built with).
     */
    virtual void reset() = 0;

    /**
     * Processes numSamples samples in place on io (the first `channels`
     * pointers) and writes every enabled band to bandOutputs, two pointers per
     * band in user order LF … HF (null entries are skipped). A band whose
     * pointers are all null is not computed at all, which saves its output
     * filter; asked for again, it continues the stream it would have given
     * (in centre mode, after the silence of the one regrouping block that was
     * computed without it). Returns false, writing nothing, when the call
     * cannot be served: io is null or one of its first `channels` pointers is,
     * or the engine was built without enabled bands (its one band has no
     * band outputs to go to). Every other call succeeds, of any length: one
     * longer than the host's block the engine was built for is processed in
     * pieces of that length (Constructor).
     */
    virtual bool process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples) = 0;

    /**
     * Starts measuring the level every band's dynamics follow, per internal channel, over the
     * blocks from the next one on (for carry_dynamics_from). Allocates nothing.
     */
    virtual void start_level_probe() = 0;

    /**
     * Takes over the dynamics state of `previous`, the engine this one replaces, after both ran on
     * the same input: each band's envelope followers from the band of the same identity (LF … HF),
     * or for a band `previous` did not have, from the band that covered its range; scaled by the
     * ratio of the two bands' levels when both measured one since start_level_probe (a band that
     * now covers another range starts where its own level puts it); the automatic time control's
     * trackers. Internal channels are matched by position (centre mode's centre takes the last
     * channel of a left/right engine). Nothing is taken from an engine at another host rate. Ends
     * this engine's level probe. Allocates nothing; copies the trackers' windows.
     */
    virtual void carry_dynamics_from(const Interface& previous) = 0;

    /** Puts the meters at rest; the audio path is untouched. */
    virtual void reset_meters() = 0;

    /** The meter block of the last engine block. */
    virtual const Meters& meters() const = 0;
};

} // namespace vq::orvane::v3
