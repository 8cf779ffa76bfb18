#pragma once

#include "jp/plugin/IPlugin.h"
#include "orvane3/editor/widgets/toggles/ComboBoxFontLAF.h"
#include "orvane3/state/IBandLinks.h"
#include "orvane3/editor/IChannelLayout.h"
#include "orvane3/state/IDataState.h"
#include "orvane3/editor/widgets/toggles/NWayToggle.h"
#include "orvane3/editor/widgets/toggles/TextToggleButton.h"
#include "orvane3/state/ValueTreeImplementedListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * The bar along the bottom edge of the product's editor: four switches drawn
 * as plain texts, from left to right
 * - band linking ("Bands Unlinked" / "Bands Linked"): "bands_linked_on_off";
 *   switching it on with no band linked links every band; an Alt-click leaves
 *   the switch alone and, while it is on, links every band again;
 * - parallel mode ("Parallel Mode Off" / "Parallel Mode On"): the host
 *   parameter "Parallel Mode", each click one automation gesture;
 * - processing ("Left-Right Mode" / "Center-Side Mode"): "topology_";
 * - crossover quality, stepping "Low Latency Filters" → "Ultra Quality
 *   Filters" → "Master Quality Filters" → … on every click: "filter_type" 0 … 2.
 *
 * Every switch shows the processor's state and follows it (undo, presets, A/B,
 * other controls). A switch that cannot apply is disabled and drawn in
 * Palette::labelGrey: processing unless the main input and output buses are
 * both stereo, parallel mode while any band is soloed.
 *
 * The owner gives it the full width of the editor and a height of 21 at the
 * base size; the switches are laid out from its own size.
 *
 * Threads: message thread only (construction, destruction and every call). The
 * processor, its state, its channel layout and its band links must outlive the
 * footer.
 */
class FooterBox : public juce::Component, private ValueTreeImplementedListener, private juce::ChangeListener
{
public:
    /** Builds the switches from the processor's current state and starts following it. */
    FooterBox(IPlugin& processor, IDataState& state, IChannelLayout& channels, IBandLinks& bandLinks);
    ~FooterBox() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /**
     * Colours one switch: a TextToggleButton's texts in Palette::labelGrey when
     * dimmed, else off in Palette::accentBlue and on in the accent colour; an
     * NWayToggle's item texts blend from Palette::toggleText (first item) to the
     * accent colour (last item), dimmed or not. Any other component: nothing.
     */
    void updateToggles(juce::Component* component, bool dimmed);
    /** Greys out and disables the parallel switch while any band is soloed. */
    void updateParallelFromSolo();

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    /** The processor's bus layout changed: the processing switch applies only with stereo in and out. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void bandsLinkClicked();
    void updateTopologyFromBuses();
    bool isStereo() const;

    /** The parameters, the undo manager and the buses. */
    IPlugin& processor;
    DataProperties& data;
    juce::ValueTree& dataTree;
    juce::ChangeBroadcaster& busLayout;
    IBandLinks& bandLinks;
    /** The quality switch's look and feel (its font); declared before the switch, so it outlives it. */
    ComboBoxFontLAF comboBoxFontLAF;

public:
    // The switches, public for the owner's and the tests' inspection; only the footer wires and colours them.
    TextToggleButton bandsLinkToggle{"Bands Unlinked", "Bands Linked"};
    TextToggleButton parallelToggle{"Parallel Mode Off", "Parallel Mode On"};
    TextToggleButton topologyToggle{"Left-Right Mode", "Center-Side Mode"};
    /** Items "Low Latency Filters" (id 1), "Ultra Quality Filters" (2), "Master Quality Filters" (3). */
    NWayToggle filterTypeToggle;

private:
    std::vector<std::shared_ptr<juce::ButtonParameterAttachment>> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterBox)
};

} // namespace vq::jp::orvane3
