#pragma once

#include "jp/IMenuBarOwner.h"
#include "jp/IPlugin.h"
#include "jp/MainMenuBar.h"
#include "jp/Overlay.h"
#include "jp/UpdateOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The base of a product's editor content, the one component PluginEditor
 * shows scaled: the background, the logo at the top left, the menu bar
 * right-aligned in the row beside it with the soft-bypass button to its left,
 * the translucent cover that blocks every control but that button while soft
 * bypass is on, and the hidden update panel below the row.
 *
 * Its timer (20 ms unless the product restarts it) begins a new undo
 * transaction on every tick at which no mouse button is down anywhere, so
 * everything changed during one press, drag or click is one undo step; it also
 * shows the stored soft-bypass state on the button and the cover.
 *
 * checkForUpdates shows the answer of an update check: the update panel with
 * the new version and its release notes, or a message box.
 *
 * A product derives from it, sets menuBarWidth and its own size in its
 * constructor, and calls the base's resized and timerCallback first in its
 * overrides.
 *
 * Threads: message thread only.
 */
class IMainComponent : public juce::Component, public juce::Timer, public IMenuBarOwner
{
public:
    explicit IMainComponent(IPlugin& plugin);
    ~IMainComponent() override = 0;

    void paint(juce::Graphics& g) override;
    /** The logo, above every child. */
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The host parameter a control stands for, or -1; this base knows none. */
    virtual int getControlParameterIndex(juce::Component& component);
    /** Called on every timer tick after the undo step is cut; for the product's periodic work. */
    virtual void timerUpdate();

    /**
     * The update check the user asked for: fetches the manifest (off the
     * message thread) and then shows the update panel when a newer version is
     * known, or a message box ("Network issue" or "No available update").
     * Nothing is shown when the content is gone before the answer arrives.
     */
    void checkForUpdates() override;
    /** This content: the menu bar's popups show in it. */
    juce::Component& getMenuParentComponent() override { return *this; }

    IPlugin& plugin;
    /** Width of the menu bar; set by the product before the first layout. */
    int menuBarWidth = 420;
    MainMenuBar menuBar{plugin, this};

private:
    void softBypassClicked();
    void showUpdateCheckResult(bool newer);

    juce::Point<int> logoPosition{16, 16};
    juce::DrawableButton softBypassButton{"button soft bypass", juce::DrawableButton::ImageFitted};
    Overlay softBypassCover;
    UpdateOverlay updateOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IMainComponent)
};

} // namespace vq::jp
