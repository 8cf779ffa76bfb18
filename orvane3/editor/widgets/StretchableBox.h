#pragma once

#include "orvane3/editor/widgets/HorizontalButtonWithLeftV.h"

#include <functional>

namespace vq::jp::orvane3 {

/**
 * A box with a title button that switches it between a collapsed and an
 * expanded height. The title button's toggle state is the expanded state; a
 * click flips it and then calls onHeaderClicked. The box does not move
 * itself: its owner decides the bounds from the state (see glideTo). Derived
 * classes give the two heights and lay out their content from the state.
 *
 * Threads: message thread only.
 */
class StretchableBox : public juce::Component
{
public:
    /** A box whose title button shows `title`, transparent, its text light blue in both states. */
    explicit StretchableBox(const juce::String& title);
    ~StretchableBox() override;

    /** Green: a derived box paints over it completely. */
    void paint(juce::Graphics& g) override;

    /** The height that shows the title button alone. */
    virtual int getCollapsedHeight() = 0;
    /** The height that shows the content too. */
    virtual int getExpandedHeight() = 0;

    /**
     * Moves the box to `target` over 200 ms with the desktop's animator (no
     * proxy, ending fully opaque, starting and ending at speed 0). A glide under
     * way is redirected to the new target.
     */
    void glideTo(juce::Rectangle<int> target);
    /** Ends a glide under way at its target; does nothing without one. */
    void finishGlide();

    /** Called after a click on the title button, once its state has flipped. Set by the owner. */
    std::function<void()> onHeaderClicked;
    /** The title button; on while the box is expanded. */
    HorizontalButtonWithLeftV headerButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StretchableBox)
};

} // namespace vq::jp::orvane3
