#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp::orvane3 {

/**
 * Band linking as the editor drives it: the control under the mouse (the
 * parameter whose drags the linked bands follow), the end of the user's work
 * on linked controls, and the per-band link flags ("bands_linked", shown only
 * while "bands_linked_on_off" is set).
 *
 * Implemented by LinkWatcher; used by FooterBox and OrvaneEditor.
 *
 * Threads: message thread.
 */
class IBandLinks
{
public:
    virtual ~IBandLinks() = default;

    /** Names the control under the mouse; a name outside the linked bands (and sets) changes nothing. */
    virtual void setActiveParameter(const juce::String& name) = 0;
    /** Ends the change gestures begun on the linked followers. */
    virtual void endFollowerGestures() = 0;
    /** Sets flag `band` (user order, BandLayout) of "bands_linked", through the undo manager. */
    virtual void setBandLinked(int band, bool linked) = 0;
    /** Flag `band` of "bands_linked", and "bands_linked_on_off". */
    virtual bool isBandLinked(int band) const = 0;
};

} // namespace vq::jp::orvane3
