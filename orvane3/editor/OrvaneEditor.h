#pragma once

#include "jp/gui/IMainComponent.h"
#include "jp/gui/widgets/ParameterLabel.h"
#include "jp/gui/widgets/VUParamSlider.h"
#include "orvane3/editor/CSMenuBarItem.h"
#include "orvane3/editor/FooterBox.h"
#include "orvane3/editor/GainLabel.h"
#include "orvane3/editor/IEditorHost.h"
#include "orvane3/editor/SettingsBox.h"
#include "orvane3/editor/widgets/CrossOverLabel.h"
#include "orvane3/editor/widgets/GainReduxMeter.h"
#include "orvane3/editor/widgets/toggles/ControlsToggle.h"
#include "orvane3/state/ValueTreeImplementedListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq::jp::orvane3 {

/**
 * The product's editor content, which the editor shell scales into the host's
 * window. On top of the framework's content base (menu bar, soft bypass,
 * update panel) it shows the input and output level faders with their meters,
 * five band columns (a volume fader with its meter, band enable, solo and link
 * buttons, and the six dynamics values of the shown channel set), the four
 * crossover frequencies between the columns, and the row headings.
 *
 * Its base size is 800 × 442, or 800 × 667 while the band controls are
 * expanded ("controls_stretched"); the band parameter labels show only in the
 * expanded layout. Five columns span x = 120 to width − 120. The channel set
 * shown ("LR ", "C " or "S ") follows the processor's channel mode; the faders
 * of the other sets are hidden but keep receiving their meters.
 *
 * Everything shown comes from the processor's state: the editor listens to the
 * "Data" tree and to the processor's bus-layout broadcaster, and its ticks
 * (every 50 ms; every 200 ms once the block has not changed for a second)
 * copy the installed engine's meter block into the faders and the read-outs
 * while the meters can move (IMeterSource::areMetersLive), and once more when
 * they no longer can; the processor says when that changes. Nothing else
 * waits for a tick or a paint: a change of the state (undo, a preset, A/B, a
 * host's restore) shows at once, on the thread that made it, and a control
 * shows its value on every step of a gesture, whether the ticks run or sleep.
 *
 * Which parameter control goes where, with which decimals and unit, comes from
 * the parameter table (ParamConfigs::editorLines, the rows' pairs), not from
 * the parameters' names.
 *
 * Mouse rules (it listens to the events of all its descendants): the control
 * under the mouse becomes the parameter that band linking follows; Ctrl-click
 * on a band fader toggles its band's link button; shift-dragging one level
 * fader moves the other by the opposite amount from where both were at the
 * press (shift held at the press), the other fader's parameter in a change
 * gesture of its own from the press to the release. Alt-click on a link
 * button sets all five links; a click while linking is off links the clicked
 * band alone.
 *
 * Children and members are public for the product's panels and the tests.
 *
 * Threads: message thread, but for the "Data" tree's callbacks, which a host
 * thread holding the message-manager lock may make.
 */
class OrvaneEditor : public IMainComponent,
                     public ValueTreeImplementedListener,
                     public juce::ChangeListener,
                     public juce::Button::Listener
{
public:
    /** Builds the content on the processor, which outlives it; each panel gets only the parts it uses. */
    explicit OrvaneEditor(IEditorHost& processor);
    ~OrvaneEditor() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** Reads the meter block and shows it in the faders, the gain-reduction meters and the read-outs. */
    void timerUpdate() override;
    bool needsTicks() const override;
    bool ticksMayBeSlow() const override;
    void buttonClicked(juce::Button* button) override;
    /** Shows a "Data" property's change at once; the message thread or a host thread holding its lock. */
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    /** The processor's bus layout changed. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /** Band buttons, band opacity and colours, crossover visibility from the state; then the crossovers and layout. */
    void refreshBands();
    /** Shows the stored (clamped and spaced) crossover frequencies in the four labels. */
    void refreshCrossovers();
    /**
     * Writes crossover `index` (0..3) as its label shows it into "cross_overs",
     * pushing a direct neighbour that is closer than a third of an octave, and
     * runs a waiting engine rebuild once no mouse button is down.
     */
    void setCrossover(int index);

    /** The base size: 800 × 442, and this height while the band controls are expanded. */
    static constexpr int baseWidth = 800;
    static constexpr int baseHeight = 442;
    static constexpr int stretchedHeight = 667;

    /** One per processor parameter, in parameter order, each named after its parameter. */
    juce::OwnedArray<ParameterLabel> parameterLabels;
    /** One per "Volume" parameter: index b is the "LR " set's band b, b + 5 the "C " set's, b + 10 the "S " set's. */
    juce::OwnedArray<VUParamSlider> bandVolumeSliders;
    /** Band enable, per band: toggled on while the band is enabled. */
    juce::OwnedArray<juce::DrawableButton> bypassButtons;
    juce::OwnedArray<juce::TextButton> soloButtons;
    juce::OwnedArray<juce::DrawableButton> linkButtons;
    juce::OwnedArray<CrossOverLabel> crossoverLabels;
    VUParamSlider inputLevelSlider;
    VUParamSlider outputLevelSlider;
    /** "CONTROLS": expands and collapses the band controls ("controls_stretched"). */
    ControlsToggle controlsToggle;
    /** One per band, beside the shown set's volume fader, showing the shown set's gain change. */
    juce::OwnedArray<GainReduxMeter> gainReduxMeters;
    /** Peak and loudness read-outs under the level faders. */
    GainLabel inputGainLabel;
    GainLabel outputGainLabel;
    /** Both level faders' values when a shift-drag began. */
    float dragStartInput = 0.0f;
    float dragStartOutput = 0.0f;
    /** The processor as the editor sees it. */
    IEditorHost& processor;
    /** The centre/side item the menu bar shows; owned here. */
    std::unique_ptr<CSMenuBarItem> csMenuBarItem;
    /** The collapsible settings panel above the footer, placed while the band controls are expanded. */
    SettingsBox settingsBox;
    FooterBox footerBox;

private:
    void bypassClicked(int band);
    void soloClicked(int band);
    void linkClicked(int band);
    void crossoverTextChanged(int index);
    void crossoverEditorHidden(int index);
    /** Moves the settings panel to its final bounds at once when it is gliding. */
    void finishSettingsGlide();
    /** Whether crossover `index` separates two enabled regions (as the band enable buttons show it). */
    bool isCrossoverActive(int index) const;

    /** The other level fader's parameter during a shift-drag: its change gesture is open until the release. */
    juce::AudioProcessorParameter* shiftDragPartner = nullptr;
    /** A typed crossover waits for its engine rebuild until the next crossover write with no mouse button down. */
    bool pendingCrossoverRebuild = false;
    /** The meter block the last tick showed, and how many ticks in a row found it unchanged. */
    vq::orvane::v3::Meters shownMeters = vq::orvane::v3::Meters::at_rest();
    int stillTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneEditor)
};

} // namespace vq::jp::orvane3
