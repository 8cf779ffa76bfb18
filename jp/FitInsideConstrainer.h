#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * JUCE's size constrainer, but a new size that changes both width and height (a window manager resizing
 * the Standalone's window, a host resizing its plug-in window, a corner drag) gets the largest size of the
 * fixed aspect ratio that fits inside it. JUCE's own choice follows whichever side changed less and may
 * return a size wider or taller than the window that asked, which then shows only part of the editor. A
 * drag of one side still leads with that side.
 *
 * Threads: message thread only, like the component it constrains.
 */
class FitInsideConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;
};

} // namespace vq::jp
