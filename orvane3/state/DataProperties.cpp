/*
 * Builds the "Data" property names and defaults, binds each StateProperty to the tree, and derives
 * the effective band and crossover values from the stored ones. bindAll sends a binding through
 * the processor's undo manager unless its name is in the editor-only list, so that list and the
 * bind calls must stay in step. The getters never write back: getEnabledBands turns an all-off
 * mask into all-on, getSoloedBands masks the solo flags with that result, and getCrossovers clamps
 * and spaces the stored frequencies on every read.
 */
#include "orvane3/state/DataProperties.h"

#include "jp/plugin/IPlugin.h"
#include "vq/orvane/v3/BandLayout.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {

const juce::Identifier DataProperties::dataType("Data");

const juce::Array<juce::Identifier>& DataProperties::guiOnlyPropertyIds()
{
    // A function-local static, built on the first call and shared after that; bindAll checks every
    // name against it, so a name missing here is recorded in undo history.
    static const juce::Array<juce::Identifier> ids{"controls_stretched", "settings_stretched",
                                                   "is_output_meter_labels_diff_mode"};
    return ids;
}

const juce::Array<juce::Identifier>& DataProperties::propertyIds()
{
    static const juce::Array<juce::Identifier> ids{"controls_stretched",
                                                   "settings_stretched",
                                                   "is_output_meter_labels_diff_mode",
                                                   "offline_render_master_Q",
                                                   "bands_linked",
                                                   "bands_linked_on_off",
                                                   "bands_enabled",
                                                   "bands_solo_active",
                                                   "cross_overs",
                                                   "filter_type",
                                                   "slope_type",
                                                   "lufs_type",
                                                   "topology_",
                                                   "center_side",
                                                   "center_side_link"};
    return ids;
}

void DataProperties::bindAll(const juce::ValueTree& data)
{
    // Each binding gets a null undo manager and the editor-only flag when its name is in
    // guiOnlyPropertyIds, and the processor's undo manager otherwise.
    auto bind = [this, &data](auto& property, const char* name, auto defaultValue) {
        const juce::Identifier id(name);
        const bool guiOnly = guiOnlyPropertyIds().contains(id);
        property.bind(data, id, defaultValue, guiOnly ? nullptr : &processor.undoManager, guiOnly);
    };
    using vq::orvane::v3::BandLayout;
    BandFlags allBands;
    allBands.fill(true);
    CrossoverList defaultCrossovers;
    // The defaults are read index by index from BandLayout::crossovers, so CrossoverList must not
    // be longer than that table.
    for (size_t k = 0; k < defaultCrossovers.size(); ++k)
        defaultCrossovers[k] = BandLayout::crossovers[k].defaultHz;

    bind(controlsStretched, "controls_stretched", false);
    bind(settingsStretched, "settings_stretched", false);
    bind(outputMeterLabelsDiffMode, "is_output_meter_labels_diff_mode", false);
    bind(offlineRenderMasterQ, "offline_render_master_Q", false);
    bind(bandsLinked, "bands_linked", allBands);
    bind(bandsLinkedOnOff, "bands_linked_on_off", true);
    bind(bandsEnabled, "bands_enabled", allBands);
    // Value-initialised, so no band is soloed by default.
    bind(bandsSoloActive, "bands_solo_active", BandFlags{});
    bind(crossovers, "cross_overs", defaultCrossovers);
    bind(filterType, "filter_type", 1);
    bind(slopeType, "slope_type", true);
    bind(lufsType, "lufs_type", 0);
    bind(topology, "topology_", false);
    bind(centerSide, "center_side", false);
    bind(centerSideLink, "center_side_link", true);
}

BandFlags DataProperties::getEnabledBands() const
{
    auto enabled = bandsEnabled.get();
    // A mask with no flag set reads as all set; a mask with any flag set is returned as stored.
    if (std::none_of(enabled.begin(), enabled.end(), [](bool b) { return b; }))
        enabled.fill(true);
    return enabled;
}

BandFlags DataProperties::getSoloedBands() const
{
    const auto solo = bandsSoloActive.get();
    // Solo flags of disabled bands are dropped. Because an all-off mask counts as all-on, solo
    // applies to every band when none is enabled.
    const auto enabled = getEnabledBands();
    BandFlags result{};
    for (size_t b = 0; b < result.size(); ++b)
        result[b] = solo[b] && enabled[b];
    return result;
}

CrossoverList DataProperties::getCrossovers() const
{
    using vq::orvane::v3::BandLayout;
    const auto stored = crossovers.get();
    const auto enabled = getEnabledBands();
    const auto ratio = BandLayout::crossoverMinRatio;

    // True when band `first` or any band above it is enabled.
    auto anyEnabledFrom = [&enabled](size_t first) {
        return std::any_of(enabled.begin() + static_cast<long>(first), enabled.end(), [](bool b) { return b; });
    };
    // x·ratio in single precision, rounded to the nearest integer with ties to even.
    auto spaced = [ratio](int below) { return static_cast<int>(std::nearbyint(static_cast<float>(below) * ratio)); };

    CrossoverList result{};
    for (size_t k = 0; k < result.size(); ++k)
    {
        // Each value is clamped to its own range first. Then, when band k-1 is enabled and any
        // band from k upward is enabled, it is raised to at least the previous result times the
        // ratio. This uses result[k-1], which has already been clamped and raised, so one raise
        // can push every crossover above it. Example with ratio r: a result[0] of 100 makes
        // result[1] at least nearbyint(100·r).
        result[k] = std::clamp(stored[k], BandLayout::crossovers[k].lowestHz, BandLayout::crossovers[k].highestHz);
        if (k > 0 && enabled[k - 1] && anyEnabledFrom(k))
            result[k] = std::max(result[k], spaced(result[k - 1]));
    }
    return result;
}

} // namespace vq::jp::orvane3
