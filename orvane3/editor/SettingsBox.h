#pragma once

#include "jp/plugin/IPlugin.h"
#include "orvane3/editor/IChannelLayout.h"
#include "orvane3/state/IDataState.h"
#include "orvane3/editor/IEngineRebuild.h"
#include "orvane3/editor/widgets/toggles/NToggle.h"
#include "orvane3/editor/widgets/ParamLabelWithHeadAndSub.h"
#include "orvane3/state/SavedOfflineRenderChoice.h"
#include "orvane3/editor/widgets/StretchableBox.h"
#include "orvane3/state/ValueTreeImplementedListener.h"

#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * The collapsible settings panel at the bottom of the editor, titled
 * "SETTINGS". Expanded, it shows eleven rows in three columns:
 * - DETECTION, CHANNEL LINK, WEIGHTING and GLOBAL BAND TRIM: value labels on
 *   the host parameters 107 to 110;
 * - PARALLEL MODE and BAND COMPENSATION GAIN: option rows attached to the host
 *   parameters "Parallel Mode" and "Auto Gain";
 * - CROSSOVER FILTERS ("filter_type"), OFFLINE RENDER MASTER Q
 *   ("offline_render_master_Q"), FILTER SLOPE ("slope_type"), CHANNEL MODE
 *   ("topology_") and LUFS ("lufs_type"): option rows on the "Data" state,
 *   written through the processor's undo manager.
 * Choosing a filter quality or a channel mode rebuilds the engine at once.
 *
 * Lock rule: while the quality is MASTER Q (in Logic also LOW L) the offline
 * row is held at OFF and greyed out. Locking remembers the row's choice in the
 * processor (a SavedOfflineRenderChoice, which outlives the panel); the quality
 * change that ends the lock gives the choice back. A quality change while the
 * row is not locked leaves the row as it is.
 *
 * CHANNEL MODE is disabled unless the main input and output buses are both
 * stereo; PARALLEL MODE while any band is soloed.
 *
 * The rows show the state: a state change (undo, preset, the footer) selects
 * the row's option with an asynchronous notification, so the row's handler
 * runs once on the next turn of the message loop and applies the lock rule
 * and the rebuild for a quality changed elsewhere. Building the panel shows
 * the stored values without running the handlers: opening the editor writes
 * nothing to the state and builds no engine.
 *
 * The owner sets onHeaderClicked (the title button's state is the expanded
 * state), places the panel with glideAbove and shows it.
 *
 * Threads: message thread only. Construct it while LookAndFeel_Global (or a
 * look and feel derived from it) is the default. What it is given must outlive
 * it.
 */
class SettingsBox : public StretchableBox, public ValueTreeImplementedListener, public juce::ChangeListener
{
public:
    using ParamLabelWithHeadAndSub = orvane3::ParamLabelWithHeadAndSub;
    using NToggle = orvane3::NToggle;

    /** Builds and wires the panel, collapsed (the title button off), at no size. */
    SettingsBox(IPlugin& processor, IDataState& state, IChannelLayout& channels, IEngineRebuild& engine,
                SavedOfflineRenderChoice& savedChoice);
    ~SettingsBox() override;

    /** Rows' own labels keep their colours; other labels in the panel are grey. */
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    /** Lays out the title button and, from the title button's state, the three columns of rows. */
    void resized() override;
    /** 25: the title button alone. */
    int getCollapsedHeight() override;
    /** 175: the collapsed height and the rows, 150. */
    int getExpandedHeight() override;

    /** Shows a changed "Data" property in its row (see the class description); other trees are ignored. */
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    /** The processor's bus layout changed: CHANNEL MODE follows. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /**
     * Attaches `box` to the host parameter `parameterId` through the processor's
     * parameter state and undo manager; an unknown identifier adds an empty entry.
     */
    void addComboBoxAttachment(const juce::String& parameterId, juce::ComboBox& box);

    /**
     * The height the editor gives the panel: the collapsed height, or 160 more
     * while expanded (185, a 10-pixel margin below the rows).
     */
    int getPlacedHeight();
    /**
     * Glides the panel (StretchableBox::glideTo) to stand on the line y =
     * `bottom` across `width`, getPlacedHeight() high but at most `maxHeight`.
     */
    void glideAbove(int bottom, int width, int maxHeight);

    /** Whether choosing LOW L locks the offline row as MASTER Q does: in Logic. */
    bool lowLatencyLocksOfflineRender;

private:
    /** The parameters, the undo manager and the buses. */
    IPlugin& processor;
    DataProperties& data;
    juce::ValueTree& dataTree;
    juce::ChangeBroadcaster& busLayout;
    IEngineRebuild& engine;
    SavedOfflineRenderChoice& savedOfflineRenderChoice;

public:
    ParamLabelWithHeadAndSub detectionRow;
    ParamLabelWithHeadAndSub channelLinkRow;
    ParamLabelWithHeadAndSub weightingRow;
    ParamLabelWithHeadAndSub globalBandTrimRow;

private:
    /** The radio group id of the next option row. */
    int nextRadioGroupId = 1;

public:
    NToggle parallelModeToggle;
    NToggle crossoverFiltersToggle;
    NToggle offlineRenderToggle;
    NToggle bandCompensationToggle;
    NToggle filterSlopeToggle;
    NToggle channelModeToggle;
    NToggle lufsToggle;

    /** The parameter attachments of PARALLEL MODE and BAND COMPENSATION GAIN (empty when a parameter is missing). */
    std::vector<std::shared_ptr<juce::ComboBoxParameterAttachment>> comboBoxAttachments;

private:
    /** Selects the stored value of a "Data" property in its row, with the given notification. */
    void showProperty(const juce::Identifier& property, juce::NotificationType notification);
    void crossoverFiltersChosen();
    bool locksOfflineRender(int quality) const;
    void lockOfflineRender();
    void unlockOfflineRender();
    bool isStereo() const;
    bool anyBandSoloed() const;

    /** Whether the offline row is locked: set by a lock, or found so when the panel was built. */
    bool offlineRenderLocked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsBox)
};

} // namespace vq::jp::orvane3
