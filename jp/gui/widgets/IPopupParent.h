#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The component that holds the widgets' pop-ups (a ParameterLabel's value
 * slider) above the editor's content, so a pop-up may extend past the widget
 * that opens it. A widget finds the nearest one among its parents.
 *
 * Implemented by IMainComponent. Threads: message thread only.
 */
class IPopupParent
{
public:
    virtual ~IPopupParent() = default;

    /** The component pop-ups are added to and kept inside. */
    virtual juce::Component& getPopupParent() noexcept = 0;
};

} // namespace vq::jp
