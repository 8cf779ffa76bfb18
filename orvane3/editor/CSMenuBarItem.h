#pragma once

#include "orvane3/editor/IChannelLayout.h"
#include "orvane3/state/IDataState.h"
#include "orvane3/editor/widgets/toggles/LinkToggle.h"
#include "orvane3/state/ScopedValueTreeReferenceListener.h"
#include "orvane3/editor/widgets/toggles/TextToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vq::jp::orvane3 {

/**
 * The menu-bar item for centre/side processing: the letters "C" and "S", lit
 * (white) for the set the band columns show and edit, and between them a link
 * button for linking the two sets. Either letter, clicked, flips "center_side"
 * (false: the centre set, true: the side set); the link button writes
 * "center_side_link". Both properties go through the processor's undo manager,
 * and the buttons always show the stored values: they follow every change of
 * the "Data" tree, also undo, redo, presets and A/B.
 *
 * The editor owns it, gives it its right margin and size, puts it into the menu
 * bar and calls updateVisibility whenever "topology_" or the bus layout changes.
 *
 * Construct it while LookAndFeel_Global is the default look and feel (the
 * letters read its accent colour). Threads: message thread only; the state and
 * the channel layout must outlive it.
 */
class CSMenuBarItem : public juce::Component, public ScopedValueTreeReferenceListener
{
public:
    CSMenuBarItem(IDataState& state, IChannelLayout& channels);
    ~CSMenuBarItem() override;

    /** Lays "C", the link button and "S" out in equal thirds of the bounds less the margins. */
    void resized() override;
    /** Mirrors "center_side" and "center_side_link" of the "Data" tree, without notification. */
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override;

    /** Shows the item only while the processor splits centre and side ("topology_" set, both main buses stereo). */
    void updateVisibility();

    /** Left, right, top and bottom space around the buttons, in pixels. */
    std::array<float, 4> margins{};

private:
    DataProperties& data;
    IChannelLayout& channels;

public:
    TextToggleButton centreButton{"C", "C"};
    TextToggleButton sideButton{"S", "S"};
    LinkToggle linkToggle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CSMenuBarItem)
};

} // namespace vq::jp::orvane3
