#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * JUCE's size constrainer, but a new size that changes both width and height (a window manager resizing
 * the Standalone's window, a host resizing its plug-in window, a corner drag, a window opening at a stored
 * size) gets the largest size of the fixed aspect ratio that fits inside it. JUCE's own choice follows
 * whichever side changed less and may return a size wider or taller than the window that asked, which then
 * shows only part of the editor. A drag of one side still leads with that side.
 *
 * With a fixed aspect ratio, heights follow widths by one rule (heightFor): a size whose height is the
 * height for its width is kept as it is, so a window opened at a width its editor chose keeps that width,
 * however often it is opened again.
 *
 * Threads: message thread only, like the component it constrains.
 */
class FitInsideConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /**
     * The height of the fixed aspect ratio for a width: the integer part of width / ratio, in single
     * precision (the ratio is a quotient of two single-precision sizes).
     */
    int heightFor(int width) const noexcept;

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;
};

} // namespace vq::jp
