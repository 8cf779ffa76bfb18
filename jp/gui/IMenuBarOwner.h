#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * What the top menu bar needs of the editor content that holds it: the
 * component its info menu pops up in, and the update check the user asks for
 * (the info menu's "Check for Updates…" and a click on the update notice).
 * IMainComponent implements it; MainMenuBar and its InfoMenu use it.
 *
 * Threads: message thread only.
 */
class IMenuBarOwner
{
public:
    virtual ~IMenuBarOwner() = default;

    /** The component the bar's popup menus are shown in. */
    virtual juce::Component& getMenuParentComponent() = 0;

    /**
     * Fetches the update manifest (off the message thread) and then shows the
     * answer: the update panel when a newer version is known, else a message
     * box. Nothing is shown when the owner is gone before the answer arrives.
     * A build without an update address fetches nothing and says so.
     */
    virtual void checkForUpdates() = 0;
};

} // namespace vq::jp
