#pragma once

#include <juce_events/juce_events.h>

namespace vq::jp::orvane3 {

/**
 * The processor's channels as the editor sees them: the channel set the band
 * columns show and edit, and a broadcaster that tells when the host changed
 * the bus layout.
 *
 * Implemented by OrvaneAudioProcessor; used by CSMenuBarItem, SettingsBox,
 * FooterBox and OrvaneEditor.
 *
 * Threads: message thread; the broadcaster's messages arrive there.
 */
class IChannelLayout
{
public:
    virtual ~IChannelLayout() = default;

    /**
     * The channel set shown: 0 "LR " (left/right processing, or main buses that
     * are not both stereo), 1 "C " or 2 "S " (centre/side processing, by
     * "center_side").
     */
    virtual int getChannelMode() const = 0;
    /** Sends a change message, delivered on the message thread, after the host changed the bus layout. */
    virtual juce::ChangeBroadcaster& getBusLayoutBroadcaster() noexcept = 0;
};

} // namespace vq::jp::orvane3
