#include "FactoryPresets.h"

#include "orvane3/OrvaneAudioProcessor.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {
namespace {

/** One band's dynamics: threshold dB, ratio, attack and release ranges in ms. */
struct Dynamics
{
    float threshold, ratio, attackMin, attackMax, releaseMin, releaseMax;
};

/** A band that passes unchanged: ratio 1 leaves the gain alone whatever the level. */
constexpr Dynamics transparent{-20.0f, 1.0f, 10.0f, 40.0f, 100.0f, 300.0f};

using vq::orvane::v3::BandLayout;
using Set = vq::orvane::v3::ChannelGroups::Group;
using vq::orvane::v3::ChannelGroups;
using vq::orvane::v3::parameter::Table;
constexpr Set lr = ChannelGroups::lr;
constexpr Set centre = ChannelGroups::centre;
constexpr Set side = ChannelGroups::side;

/** A parameter's identifier by its row. */
juce::String idOf(std::size_t row)
{
    return Table::rows()[row].id;
}

class Builder
{
public:
    explicit Builder(const char* path) { preset.path = path; }

    Builder& band(Set set, int bandIndex, const Dynamics& d)
    {
        const auto row = [set, bandIndex](Table::BandRow r) {
            return Table::band_row_index(set, static_cast<std::size_t>(bandIndex), r);
        };
        parameter(idOf(row(Table::thresholdRow)), d.threshold);
        parameter(idOf(row(Table::ratioRow)), d.ratio);
        parameter(idOf(row(Table::attackMinRow)), d.attackMin);
        parameter(idOf(row(Table::attackMaxRow)), d.attackMax);
        parameter(idOf(row(Table::releaseMinRow)), d.releaseMin);
        return parameter(idOf(row(Table::releaseMaxRow)), d.releaseMax);
    }

    /** The same band in every channel set, so the preset also suits centre/side processing. */
    Builder& band(int bandIndex, const Dynamics& d)
    {
        for (auto set : {lr, centre, side})
            band(set, bandIndex, d);
        return *this;
    }

    Builder& allBands(const Dynamics& d)
    {
        for (int b = 0; b < static_cast<int>(BandLayout::count); ++b)
            band(b, d);
        return *this;
    }

    /** Detection (RMS 0 … peak 100 %), channel link %, weighting (single band 0 … all bands 100 %). */
    Builder& detector(float detection, float channelLink, float weighting)
    {
        parameter(idOf(Table::global_row_index(Table::detectionRow)), detection);
        parameter(idOf(Table::global_row_index(Table::channelLinkRow)), channelLink);
        return parameter(idOf(Table::global_row_index(Table::weightingRow)), weighting);
    }

    Builder& toggles(bool parallel, bool autoGain)
    {
        parameter(idOf(Table::global_row_index(Table::parallelModeRow)), parallel ? 1.0f : 0.0f);
        return parameter(idOf(Table::global_row_index(Table::autoGainRow)), autoGain ? 1.0f : 0.0f);
    }

    /** Sets a parameter; a later setting of the same one replaces the earlier. */
    Builder& parameter(const juce::String& id, float value)
    {
        for (auto& entry : preset.parameters)
            if (entry.first == id)
            {
                entry.second = value;
                return *this;
            }
        preset.parameters.emplace_back(id, value);
        return *this;
    }

    Builder& data(const char* property, const juce::var& value)
    {
        preset.data.emplace_back(property, value);
        return *this;
    }

    FactoryPreset preset;
};

std::vector<FactoryPreset> makeFactoryPresets()
{
    std::vector<FactoryPreset> presets;

    // Every band transparent, detector in the middle: a clean slate to dial in from.
    presets.push_back(
        Builder("Neutral Start").allBands(transparent).detector(50.0f, 100.0f, 50.0f).toggles(false, false).preset);

    // Low ratios, slow attack and release on the whole mix, RMS-leaning and fully linked.
    presets.push_back(Builder("Mastering/Gentle Glue")
                          .allBands({-24.0f, 1.4f, 30.0f, 80.0f, 200.0f, 600.0f})
                          .detector(30.0f, 100.0f, 70.0f)
                          .toggles(false, false)
                          .data("filter_type", 2)
                          .preset);

    // Holds the lows steady under 120 Hz and firms up the low mids; the rest passes.
    presets.push_back(Builder("Mastering/Low-End Tightener")
                          .allBands(transparent)
                          .band(0, {-28.0f, 2.5f, 15.0f, 40.0f, 120.0f, 250.0f})
                          .band(1, {-26.0f, 1.8f, 20.0f, 50.0f, 150.0f, 300.0f})
                          .detector(40.0f, 100.0f, 30.0f)
                          .toggles(false, false)
                          .data("cross_overs", "120;600;4000;11000")
                          .data("filter_type", 2)
                          .preset);

    // Centre/side: gentle glue on the centre; the side's lows held down (lows stay central, which suits vinyl
    // and mono playback) and its upper bands kept from getting harsh when the image is widened downstream.
    {
        constexpr Dynamics centreGlue{-22.0f, 1.3f, 30.0f, 80.0f, 200.0f, 500.0f};
        Builder width("Mastering/Centre-Side Width Safe");
        for (int b = 0; b < static_cast<int>(BandLayout::count); ++b)
            width.band(lr, b, centreGlue).band(centre, b, centreGlue);
        width.band(side, 0, {-40.0f, 4.0f, 10.0f, 30.0f, 80.0f, 200.0f})
            .band(side, 1, {-32.0f, 2.0f, 15.0f, 40.0f, 100.0f, 250.0f})
            .band(side, 2, {-24.0f, 1.2f, 20.0f, 60.0f, 150.0f, 400.0f})
            .band(side, 3, {-26.0f, 1.8f, 5.0f, 20.0f, 60.0f, 150.0f})
            .band(side, 4, {-28.0f, 2.0f, 3.0f, 15.0f, 40.0f, 120.0f})
            .detector(30.0f, 100.0f, 50.0f)
            .toggles(false, false)
            .data("topology_", true)
            .data("center_side_link", false)
            .data("cross_overs", "150;700;4000;11000")
            .data("filter_type", 2);
        presets.push_back(width.preset);
    }

    // Rumble and plosives, boxiness, presence, sibilance and air each held on their own.
    presets.push_back(Builder("Mixing/Vocal Control")
                          .band(0, {-30.0f, 3.0f, 10.0f, 30.0f, 80.0f, 200.0f})
                          .band(1, {-28.0f, 2.0f, 15.0f, 40.0f, 100.0f, 250.0f})
                          .band(2, {-26.0f, 2.5f, 5.0f, 25.0f, 80.0f, 200.0f})
                          .band(3, {-32.0f, 4.0f, 1.0f, 8.0f, 40.0f, 100.0f})
                          .band(4, {-30.0f, 2.0f, 2.0f, 10.0f, 50.0f, 120.0f})
                          .detector(60.0f, 100.0f, 40.0f)
                          .toggles(false, true)
                          .data("cross_overs", "200;800;3500;7500")
                          .preset);

    // Slow attacks let the hits through, fast releases bring the room up between them; parallel keeps the dry
    // transients on top.
    presets.push_back(Builder("Mixing/Drum Bus Punch")
                          .allBands({-30.0f, 4.0f, 20.0f, 45.0f, 60.0f, 150.0f})
                          .band(0, {-30.0f, 3.0f, 25.0f, 50.0f, 80.0f, 180.0f})
                          .band(4, {-30.0f, 3.0f, 15.0f, 35.0f, 50.0f, 120.0f})
                          .detector(100.0f, 100.0f, 30.0f)
                          .toggles(true, true)
                          .preset);

    // Only the 4-11 kHz band reacts, fast and peak-detected, to sibilance; the air band a little; the rest passes.
    presets.push_back(Builder("Mixing/De-Esser Top Band")
                          .allBands(transparent)
                          .band(3, {-36.0f, 6.0f, 0.0f, 5.0f, 30.0f, 80.0f})
                          .band(4, {-34.0f, 3.0f, 1.0f, 6.0f, 40.0f, 100.0f})
                          .detector(100.0f, 100.0f, 0.0f)
                          .toggles(false, false)
                          .preset);

    return presets;
}

} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const auto presets = makeFactoryPresets();
    return presets;
}

juce::StringArray applyFactoryPreset(OrvaneAudioProcessor& processor, const FactoryPreset& preset)
{
    auto set = [&processor](const juce::String& id, float value) {
        if (auto* parameter = processor.parameterState.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };

    // Every listed Min to the bottom first: then no Max goes below its Min and no Min above its Max on the way.
    for (const auto& [id, value] : preset.parameters)
        if (id.endsWith(" Min"))
            set(id, processor.parameterState.getParameter(id)->getNormalisableRange().start);
    for (const auto& [id, value] : preset.parameters)
        if (!id.endsWith(" Min"))
            set(id, value);
    for (const auto& [id, value] : preset.parameters)
        if (id.endsWith(" Min"))
            set(id, value);

    for (const auto& [property, value] : preset.data)
        processor.dataTree.setProperty(property, value, &processor.undoManager);

    juce::StringArray failed;
    for (const auto& [id, value] : preset.parameters)
    {
        auto* parameter = processor.parameterState.getParameter(id);
        if (parameter == nullptr || std::abs(parameter->convertFrom0to1(parameter->getValue()) - value) >
                                        1.0e-4f * std::max(1.0f, std::abs(value)))
            failed.add(id);
    }
    return failed;
}

} // namespace vq::jp::orvane3
