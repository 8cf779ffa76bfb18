#pragma once

#include "orvane3/hosting/InstalledEngine.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Meters.h"
#include "vq/orvane/v3/parameter/Dynamic.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * The audio thread's change from one engine to the next, so that a rebuild is
 * heard without a gap and without a jump in level. When the audio thread
 * takes a new engine, the old one keeps running alongside on the same input
 * and stays the one heard while the new one fills its delay lines and filter
 * histories (Interface::fill_length) and then, for a short probe, both measure
 * their band levels. The new engine then takes over the old one's dynamics
 * state (Interface::carry_dynamics_from); once what it processed before that
 * has left it (its latency), the output, band outputs included, cross-fades
 * from old to new: linearly when both engines have one
 * latency (their outputs line up sample for sample), at equal power when the
 * latency changed (the host has been told the new one; the fade covers the
 * jump).
 *
 * Engines of different host rates or channel counts (a new prepareToPlay)
 * share nothing: the new one is heard at once, as are offline renders.
 *
 * Threads: constructed (its buffers allocated) with the processor; everything
 * else on the audio thread, which it never makes allocate, free, lock or
 * wait. It holds the old engine until the fade ends and then drops its
 * reference, never the last one: the hand-over keeps replaced engines until
 * its timer frees them.
 */
class EngineTransition
{
public:
    /** Host-rate time both engines measure their band levels for, after the new one has filled. */
    static constexpr double probeSeconds = 0.05;
    /** Length of the cross-fade. */
    static constexpr double fadeSeconds = 0.02;

    /**
     * Allocates the old engine's buffers for engines of `bandCount` bands (two band-output pointers each, as
     * Interface::process takes them): host blocks go through both engines in pieces of pieceLength.
     */
    explicit EngineTransition(std::size_t bandCount = vq::orvane::v3::BandLayout::count);

    /**
     * `next` has just become the audio thread's engine in place of `previous`, which keeps running until
     * `next` has taken over, unless the two differ in host rate or channels. Only while no change runs
     * (active() false). Audio thread.
     */
    void begin(std::shared_ptr<InstalledEngine> previous, const InstalledEngine& next) noexcept;

    /** Ends a change at once: the new engine alone is heard from the next block (offline renders, resets). */
    void cancel() noexcept;

    /** A change is running: the audio thread keeps its engine until it ends. */
    bool active() const noexcept { return outgoing != nullptr; }

    /**
     * One host block on `io` (`channels` main channels) and the band-output pointers, two per band (null:
     * not wanted), through `current` and, while a change runs, the old engine beside it. Both get `record`
     * first. Returns the meters of the engine heard: the old one until the fade starts.
     */
    const vq::orvane::v3::Meters& process(vq::orvane::v3::Interface& current,
                                          const vq::orvane::v3::parameter::Dynamic& record, float* const* io,
                                          float* const* bandOutputs, std::uint32_t numSamples) noexcept;

    /** Puts the old engine's meters at rest too. Audio thread. */
    void resetMeters() noexcept;

private:
    enum class Phase
    {
        filling,
        probing,
        draining,
        fading
    };

    /** One piece of a block, at most `pieceLength` samples, through both engines. */
    void processPiece(vq::orvane::v3::Interface& current, float* const* io, float* const* bandOutputs,
                      std::uint32_t offset, std::uint32_t length) noexcept;
    /** Advances the phases by `length` samples at a block's end. */
    void advance(vq::orvane::v3::Interface& current, std::uint32_t length) noexcept;

    /** The widest main bus; each band has as many outputs. */
    static constexpr std::size_t mainChannels = 2;
    static constexpr std::uint32_t pieceLength = 2048;

    const std::size_t bandChannels;
    /** The old engine's copy of the input and its outputs: mainChannels then bandChannels channels of pieceLength. */
    std::vector<float> buffers;
    /** A piece's band-output pointers: the old engine's (into `buffers`) and the host's at the piece's offset. */
    std::vector<float*> oldBands;
    std::vector<float*> ownBands;
    /** From the new engine's host rate. */
    std::uint32_t probeLength = 0;
    std::uint32_t fadeLength = 0;

    std::shared_ptr<InstalledEngine> outgoing;
    Phase phase = Phase::filling;
    /** Samples into the current phase. */
    std::uint64_t position = 0;
    /** The new engine's fill length and latency. */
    std::uint64_t fillLength = 0;
    std::uint64_t drainLength = 0;
    bool latencyChanged = false;
};

} // namespace vq::jp::orvane3
