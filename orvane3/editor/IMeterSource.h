#pragma once

#include "vq/orvane/v3/Meters.h"

#include <juce_events/juce_events.h>

namespace vq::jp::orvane3 {

/**
 * The meter hand-over as the editor sees it: the installed engine's latest
 * meter block, whether it can change at all, and the request to reset the
 * engine's meters, which the audio thread answers before its next block.
 *
 * Implemented by OrvaneAudioProcessor; used by GainLabel and OrvaneEditor.
 *
 * Threads: readMeters from any thread (it never blocks the audio thread);
 * areMetersLive and the broadcaster's listeners on the message thread;
 * requestMeterReset from any thread.
 */
class IMeterSource
{
public:
    virtual ~IMeterSource() = default;

    /** Copies the latest meter block into `out`; without an installed engine the block at rest, and false. */
    virtual bool readMeters(vq::orvane::v3::Meters& out) const = 0;
    /**
     * Whether the meter block may change: an engine is installed and the host has prepared the processor, so
     * its audio thread may run. Otherwise the block stays as it is until this turns true.
     */
    virtual bool areMetersLive() const = 0;
    /** Sends (delivered on the message thread) whenever areMetersLive may have changed. */
    virtual juce::ChangeBroadcaster& getMeterStateBroadcaster() noexcept = 0;
    /** Asks the audio thread to reset every meter of the engine (holds, integrated loudness, band levels). */
    virtual void requestMeterReset() = 0;
};

} // namespace vq::jp::orvane3
