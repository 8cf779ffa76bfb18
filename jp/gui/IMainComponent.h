#pragma once

#include "jp/gui/IMenuBarOwner.h"
#include "jp/gui/widgets/IPopupParent.h"
#include "jp/plugin/IPlugin.h"
#include "jp/gui/MainMenuBar.h"
#include "jp/gui/Overlay.h"
#include "jp/gui/UpdateOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The base of a product's editor content, the one component PluginEditor
 * shows scaled: the background, the logo at the top left, the menu bar
 * right-aligned in the row beside it with the soft-bypass button to its left,
 * the translucent cover that blocks every control but that button while soft
 * bypass is on, and the hidden update panel below the row.
 *
 * Its timer (20 ms unless the product sets another period) begins a new undo
 * transaction on every tick at which no mouse button is down anywhere, so
 * everything changed during one press, drag or click is one undo step; it also
 * shows the stored soft-bypass state on the button and the cover, and keeps
 * both above the other children. A tick at which nothing changed repaints
 * nothing.
 *
 * The timer runs only while something can change: it stops at the first tick
 * that leaves no undo step open (one waits for the mouse buttons to be
 * released) and at which the product has no periodic work (needsTicks). While
 * the product's work finds nothing changing (ticksMayBeSlow), it ticks at a
 * quarter of its pace. A change of the undo history or of the state, or a
 * child added or moved, starts it again at its full pace (wakeTicks), as may
 * the product.
 *
 * checkForUpdates shows the answer of an update check: the update panel with
 * the new version and its release notes, or a message box.
 *
 * A product derives from it, sets menuBarWidth and its own size in its
 * constructor, and calls the base's resized and timerCallback first in its
 * overrides.
 *
 * Threads: message thread, but for the state observer's calls, which a host
 * thread holding the message-manager lock may make (they only wake the ticks).
 */
class IMainComponent : public juce::Component,
                       public juce::Timer,
                       public IMenuBarOwner,
                       public IPopupParent,
                       private IPlugin::Listener
{
public:
    explicit IMainComponent(IPlugin& plugin);
    ~IMainComponent() override = 0;

    void paint(juce::Graphics& g) override;
    /** The logo, above every child. */
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void childrenChanged() override;
    void timerCallback() override;

    /** Starts the ticks again at their full pace if they stopped or slowed (a running timer keeps its rhythm). */
    void wakeTicks();
    /** Sets the tick period (20 ms unless a product sets another) and starts the ticks. */
    void setTickPeriod(int milliseconds);

    /** The host parameter a control stands for, or -1; this base knows none. */
    virtual int getControlParameterIndex(juce::Component& component);
    /** Called on every timer tick after the undo step is cut; for the product's periodic work. */
    virtual void timerUpdate();
    /**
     * Whether the product's periodic work must go on: something it shows can
     * change without telling it (meters of running audio). Asked after each
     * tick; this base has none. A product whose answer turns true calls
     * wakeTicks.
     */
    virtual bool needsTicks() const;
    /**
     * Whether the product's periodic work may go on at a quarter of the pace: what it watches has not
     * changed for a while (meters at rest). Asked after each tick; the base ticks slowly only when no undo
     * step is open. A product whose answer turns false calls wakeTicks, or answers at the next tick.
     */
    virtual bool ticksMayBeSlow() const;

    /**
     * The update check the user asked for: fetches the manifest (off the
     * message thread) and then shows the update panel when a newer version is
     * known, or a message box ("Network issue" or "No available update").
     * Nothing is shown when the content is gone before the answer arrives. A
     * build without an update address makes no request and says so in a
     * message box ("No update address").
     */
    void checkForUpdates() override;
    /** This content: the menu bar's popups show in it. */
    juce::Component& getMenuParentComponent() override { return *this; }
    /** This content: the widgets' pop-ups show in it. */
    juce::Component& getPopupParent() noexcept override { return *this; }

    IPlugin& plugin;
    /** Wakes the ticks whenever a broadcaster it listens to sends; the base hangs it on the undo manager. */
    class TickWaker : public juce::ChangeListener
    {
    public:
        explicit TickWaker(IMainComponent& owner) : content(owner) {}
        void changeListenerCallback(juce::ChangeBroadcaster*) override { content.wakeTicks(); }

    private:
        IMainComponent& content;
    };
    /** Products hang it on broadcasters of their own (it must be removed before the content goes). */
    TickWaker tickWaker{*this};
    /** Width of the menu bar; set by the product before the first layout. */
    int menuBarWidth = 420;
    MainMenuBar menuBar{plugin, this};

private:
    /** The state changed (soft bypass among it, also from a host): the next tick shows it. */
    void stateChanged() override;
    void stateLoaded() override;
    void softBypassClicked();
    void showUpdateCheckResult(bool newer);
    /** Whether the bypass button is the topmost child but pop-ups, with its cover right below it. */
    bool isBypassOnTop() const;

    juce::Point<int> logoPosition{16, 16};
    int tickPeriodMs = 20;
    juce::DrawableButton softBypassButton{"button soft bypass", juce::DrawableButton::ImageFitted};
    Overlay softBypassCover;
    UpdateOverlay updateOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IMainComponent)
};

} // namespace vq::jp
