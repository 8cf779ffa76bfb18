#include "orvane3/editor/OrvaneEditor.h"

#include "jp/gui/look/EmbeddedImages.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/state/ParamConfigs.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vq::jp::orvane3 {
namespace {

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;
using vq::orvane::v3::parameter::RangeEnd;
using vq::orvane::v3::parameter::Row;
using Table = vq::orvane::v3::parameter::Table;

constexpr int numBands = static_cast<int>(BandLayout::count);
constexpr int numCrossovers = static_cast<int>(BandLayout::crossoverCount);
constexpr int columnsLeft = 120;
constexpr int meterTimerMs = 50;
/** Ticks (one second) of an unchanged meter block after which the meters count as at rest. */
constexpr int ticksBeforeRest = 20;
constexpr int menuRowBottom = 56;
constexpr int footerGap = 10;
constexpr int maxFooterHeight = 21;
constexpr int crossoverY = 73;
constexpr int crossoverWidth = 60;
constexpr int crossoverHeight = 17;
constexpr int bandFaderY = 100;
constexpr int bandFaderWidth = 50;
constexpr int bandFaderHeight = 260;
constexpr int levelFaderY = 93;
constexpr int levelFaderWidth = 80;
constexpr int levelFaderHeight = 322;
constexpr int labelWidth = 40;
constexpr int labelHeight = 20;
/** The lines of the expanded band controls: the first line's labels, the distance to the next line. */
constexpr int firstLineY = 440;
constexpr int lineSpacing = 42;
/** The minimum of a pair sits this far left of its band's label position, the maximum as far right. */
constexpr int pairOffset = 23;
/** The first band's label position; each band's is a column further right. */
constexpr int firstLabelX = 160;
/** Band records of the meter block: numSets · band + channel set. */
constexpr int numSets = static_cast<int>(ChannelGroups::count);
constexpr float disabledBandAlpha = 0.5f;
const juce::uint8 separatorAlpha = 0x4c;

/** The table row host parameter `index` is made from (the parameters follow the table's order), or null. */
const Row* tableRow(int index)
{
    const auto& rows = Table::rows();
    return index >= 0 && static_cast<size_t>(index) < rows.size() ? &rows[static_cast<size_t>(index)] : nullptr;
}

/** The editor line that shows the row of parameter `index`, or -1: not a band row, or the fader's. */
int editorLineOf(int index)
{
    const auto* row = tableRow(index);
    return row != nullptr && row->bandRow.has_value() ? ParamConfigs::editorLineOf(*row->bandRow) : -1;
}

int lineY(int line)
{
    return firstLineY + line * lineSpacing;
}

juce::AudioParameterFloat* floatParameter(IPlugin& processor, int index)
{
    return dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[index]);
}

int columnWidth(int width)
{
    return (width - 2 * columnsLeft) / numBands;
}

} // namespace

OrvaneEditor::OrvaneEditor(IEditorHost& owner)
    : IMainComponent(owner.getPlugin()), inputLevelSlider(floatParameter(plugin, 0)),
      outputLevelSlider(floatParameter(plugin, 1)), inputGainLabel(owner, owner.getDataProperties()),
      outputGainLabel(owner, owner.getDataProperties()), processor(owner),
      csMenuBarItem(std::make_unique<CSMenuBarItem>(owner, owner)),
      settingsBox(plugin, owner, owner, owner, owner.getSavedOfflineRenderChoice()),
      footerBox(plugin, owner, owner, owner.getBandLinks())
{
    auto& data = processor.getDataProperties();

    for (int i = 0; i < numCrossovers; ++i)
    {
        auto* label = crossoverLabels.add(new CrossOverLabel());
        label->suffix = " Hz";
        label->decimals = 0;
        label->setColour(juce::Label::textColourId, juce::Colours::lightgrey);
        addAndMakeVisible(label);
        label->onTextChange = [this, i] { crossoverTextChanged(i); };
        // The label's own reaction (taking its pop-up away) comes first, so the pop-up's state is known here.
        label->onEditorHide = [this, i, hidePopup = label->onEditorHide] {
            if (hidePopup)
                hidePopup();
            crossoverEditorHidden(i);
        };
    }
    const auto crossovers = data.getCrossovers();
    for (int i = 0; i < numCrossovers; ++i)
    {
        auto& slider = crossoverLabels.getUnchecked(i)->popup.slider;
        slider.setRange(BandLayout::crossovers[i].lowestHz, BandLayout::crossovers[i].highestHz, 0.0);
        slider.setValue(crossovers[static_cast<size_t>(i)], juce::dontSendNotification);
    }
    refreshCrossovers();

    addAndMakeVisible(footerBox);
    addAndMakeVisible(inputLevelSlider);
    addAndMakeVisible(outputLevelSlider);
    addAndMakeVisible(inputGainLabel);
    addAndMakeVisible(outputGainLabel);
    outputGainLabel.isOutput = true;
    footerBox.toFront(false);

    addAndMakeVisible(controlsToggle);
    controlsToggle.setClickingTogglesState(true);
    controlsToggle.setToggleState(data.controlsStretched.get(), juce::dontSendNotification);
    controlsToggle.addListener(this);

    for (int b = 0; b < numBands; ++b)
    {
        auto* meter = gainReduxMeters.add(new GainReduxMeter());
        meter->value = 0.75f;
        addAndMakeVisible(meter);

        auto* solo = soloButtons.add(new juce::TextButton("S"));
        solo->setClickingTogglesState(true);
        addAndMakeVisible(solo);

        auto* bypass = bypassButtons.add(new juce::DrawableButton("bypass", juce::DrawableButton::ImageFitted));
        const juce::DrawableImage enabledImage(EmbeddedImages::bypassOnImage());
        const juce::DrawableImage disabledImage(EmbeddedImages::bypassOffImage());
        bypass->setImages(&enabledImage, nullptr, nullptr, nullptr, &disabledImage);
        bypass->setClickingTogglesState(true);
        addAndMakeVisible(bypass);

        auto* link = linkButtons.add(new juce::DrawableButton("link", juce::DrawableButton::ImageFitted));
        const juce::DrawableImage unlinkedImage(EmbeddedImages::linkOffImage());
        const juce::DrawableImage linkedImage(EmbeddedImages::linkOnImage());
        link->setImages(&unlinkedImage, nullptr, nullptr, nullptr, &linkedImage);
        link->addListener(this);
        link->setToggleState(true, juce::dontSendNotification);
        link->setClickingTogglesState(true);
        addAndMakeVisible(link);

        bypass->onClick = [this, b] { bypassClicked(b); };
        solo->onClick = [this, b] { soloClicked(b); };
    }

    // What each control shows comes from the parameter's table row: its decimals, its unit where its line shows
    // it on the values, its line, its pair, whether it is a band's fader.
    const auto numParameters = plugin.getParameters().size();
    for (int index = 0; index < numParameters; ++index)
    {
        auto* parameter = floatParameter(plugin, index);
        auto* label = parameterLabels.add(new ParameterLabel(parameter));
        addAndMakeVisible(label);
        const auto* row = tableRow(index);
        if (row == nullptr)
            continue;
        label->decimals = row->decimals;
        if (const auto line = editorLineOf(index); line >= 0 && ParamConfigs::editorLines[line].unitOnValues)
            label->suffix = row->label;
        if (parameter != nullptr)
            label->setValueText(parameter->get());
        // A pair's labels edit its minimum and maximum together.
        if (auto* partner = floatParameter(plugin, static_cast<int>(row->partner));
            row->rangeEnd != RangeEnd::none && parameter != nullptr && partner != nullptr)
        {
            const bool isMinimum = row->rangeEnd == RangeEnd::minimum;
            label->popup.slider.setMinMaxMode(isMinimum ? parameter : partner, isMinimum ? partner : parameter);
        }
        if (row->bandRow == static_cast<size_t>(ParamConfigs::faderRow))
        {
            auto* fader = bandVolumeSliders.add(new VUParamSlider(parameter));
            addChildComponent(fader);
        }
    }
    jassert(bandVolumeSliders.size() == numSets * numBands);

    addChildComponent(settingsBox);
    settingsBox.onHeaderClicked = [this] {
        processor.getDataProperties().settingsStretched.set(settingsBox.headerButton.getToggleState());
    };
    valueTreePropertyChanged(processor.getDataTree(), data.settingsStretched.getName());
    if (const bool expanded = data.settingsStretched.get(); expanded != settingsBox.headerButton.getToggleState())
    {
        settingsBox.headerButton.setToggleState(expanded, juce::dontSendNotification);
        settingsBox.onHeaderClicked();
    }
    settingsBox.setVisible(true);

    menuBarWidth = 480;
    setSize(baseWidth, data.controlsStretched.get() ? stretchedHeight : baseHeight);
    resized();

    // The centre/side item sits first in the menu bar, shown only while centre and side are split.
    csMenuBarItem->margins = {0.0f, 10.0f, 0.0f, 0.0f};
    csMenuBarItem->setSize(60, 16);
    menuBar.insertItem(0, csMenuBarItem.get(), false, true);
    csMenuBarItem->updateVisibility();
    finishSettingsGlide();

    addMouseListener(this, true);
    setOpaque(true);

    processor.getDataTree().addListener(this);
    processor.getBusLayoutBroadcaster().addChangeListener(this);
    processor.getMeterStateBroadcaster().addChangeListener(&tickWaker);

    setTickPeriod(meterTimerMs);
    refreshBands();
}

OrvaneEditor::~OrvaneEditor()
{
    // Destroyed during a shift-drag: the release will not come.
    if (shiftDragPartner != nullptr)
        shiftDragPartner->endChangeGesture();
    // Nor will the mouse enter another control: the host hears the linked followers let go.
    processor.getBandLinks().endFollowerGestures();
    processor.getDataTree().removeListener(this);
    processor.getBusLayoutBroadcaster().removeChangeListener(this);
    processor.getMeterStateBroadcaster().removeChangeListener(&tickWaker);
}

void OrvaneEditor::mouseEnter(const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr)
        processor.getBandLinks().setActiveParameter(e.eventComponent->getName());
}

void OrvaneEditor::mouseExit(const juce::MouseEvent&) {}

void OrvaneEditor::mouseDown(const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;
    if (e.mods.isShiftDown() && shiftDragPartner == nullptr &&
        (component == &inputLevelSlider || component == &outputLevelSlider))
    {
        dragStartInput = static_cast<float>(inputLevelSlider.getValue());
        dragStartOutput = static_cast<float>(outputLevelSlider.getValue());
        // The host records the follower's moves as the user's: one gesture from the press to the release.
        auto& partner = component == &inputLevelSlider ? outputLevelSlider : inputLevelSlider;
        shiftDragPartner = partner.getParameter();
        if (shiftDragPartner != nullptr)
            shiftDragPartner->beginChangeGesture();
    }
    if (e.mods.isCtrlDown())
        if (const auto j = bandVolumeSliders.indexOf(dynamic_cast<VUParamSlider*>(component)); j >= 0)
            linkButtons.getUnchecked(j % numBands)->triggerClick();
}

void OrvaneEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mods.isShiftDown() || shiftDragPartner == nullptr)
        return;
    // Written at once, so the value lands inside the partner's gesture.
    if (e.eventComponent == &inputLevelSlider)
    {
        const auto moved = static_cast<float>(inputLevelSlider.getValue()) - dragStartInput;
        outputLevelSlider.setValue(dragStartOutput - moved, juce::sendNotificationSync);
    }
    else if (e.eventComponent == &outputLevelSlider)
    {
        const auto moved = static_cast<float>(outputLevelSlider.getValue()) - dragStartOutput;
        inputLevelSlider.setValue(dragStartInput - moved, juce::sendNotificationSync);
    }
}

void OrvaneEditor::mouseUp(const juce::MouseEvent&)
{
    if (shiftDragPartner != nullptr)
        std::exchange(shiftDragPartner, nullptr)->endChangeGesture();
}

void OrvaneEditor::finishSettingsGlide()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation(&settingsBox, true);
}

bool OrvaneEditor::isCrossoverActive(int index) const
{
    int top = 0;
    for (int b = 1; b < numBands; ++b)
        if (bypassButtons.getUnchecked(b)->getToggleState())
            top = b;
    return bypassButtons.getUnchecked(index)->getToggleState() && top > index;
}

void OrvaneEditor::paint(juce::Graphics& g)
{
    const auto width = getWidth();
    const auto colW = columnWidth(width);
    g.fillAll(Palette::background);
    g.setColour(Palette::backgroundDark);
    g.fillRoundedRectangle(120.0f, 67.0f, 560.0f, 546.0f, 6.0f);

    // Each line of the band controls under its heading, centred between two separators.
    const juce::Font headingFont(12.0f);
    const auto lineColour = juce::Colours::grey.withAlpha(separatorAlpha);
    g.setFont(headingFont);
    for (int line = 0; line < ParamConfigs::numEditorLines; ++line)
    {
        const juce::String text = ParamConfigs::editorLines[line].heading;
        const auto w = static_cast<int>(std::ceil(headingFont.getStringWidthFloat(text)));
        const auto y = lineY(line);
        g.setColour(Palette::accentBlue);
        g.drawText(text, width / 2 - w / 2, y - 20, w, 20, juce::Justification::centred, true);
        g.setColour(lineColour);
        g.fillRect(140, y - 10, width / 2 - w / 2 - 10 - 140, 1);
        g.fillRect(width / 2 + w / 2 + 10, y - 10, width - 140 - (width / 2 + w / 2 + 10), 1);
    }
    // A dash from each pair's minimum towards its maximum.
    for (int index = 0; index < parameterLabels.size(); ++index)
    {
        const auto* label = parameterLabels.getUnchecked(index);
        const auto* row = tableRow(index);
        if (!label->isVisible() || row == nullptr || row->rangeEnd != RangeEnd::minimum)
            continue;
        g.setColour(label->findColour(juce::Label::textColourId));
        const auto centreY = static_cast<float>(label->getBounds().getCentreY());
        const auto right = static_cast<float>(label->getRight());
        g.drawLine(right + 1.0f, centreY, right + 7.0f, centreY, 2.0f);
    }

    const juce::Font bandFont(15.0f);
    g.setFont(bandFont);
    g.setColour(Palette::accentBlue);
    for (int b = 0; b < numBands; ++b)
        g.drawText(BandLayout::names[b], columnsLeft + b * colW, crossoverY, colW, crossoverHeight,
                   juce::Justification::centred, false);

    g.setColour(lineColour);
    for (int b = 0; b < numCrossovers; ++b)
        if (isCrossoverActive(b))
        {
            const auto x = static_cast<float>(columnsLeft + (b + 1) * colW);
            g.drawLine(x, 100.0f, x, 350.0f, 1.2f);
        }

    g.setColour(juce::Colours::white);
    for (auto [fader, text] : {std::pair<VUParamSlider*, const char*>{&inputLevelSlider, "IN"},
                               std::pair<VUParamSlider*, const char*>{&outputLevelSlider, "OUT"}})
        g.drawText(text, fader->getX(), fader->getY() - 25, fader->getWidth(), 20, juce::Justification::centred, false);
}

void OrvaneEditor::resized()
{
    IMainComponent::resized();
    const auto width = getWidth();
    const auto colW = columnWidth(width);
    const bool stretched = processor.getDataProperties().controlsStretched.get();

    // The footer along the bottom edge, below the menu row and its gap.
    const auto height = getHeight();
    const auto top = std::min(height, menuRowBottom);
    const auto gap = std::min(height - top, footerGap);
    const auto footerHeight = std::min(height - top - gap, maxFooterHeight);
    footerBox.setBounds(0, height - footerHeight, width, footerHeight);
    // The settings panel stands on the footer while the band controls are expanded; otherwise it stays put.
    if (stretched)
        settingsBox.glideAbove(height - footerHeight, width, height - top - gap - footerHeight);

    inputLevelSlider.setBounds(21, levelFaderY, levelFaderWidth, levelFaderHeight);
    outputLevelSlider.setBounds(width - 99, levelFaderY, levelFaderWidth, levelFaderHeight);
    inputGainLabel.setBounds(9, inputLevelSlider.getBottom() + 7, 108, 35);
    outputGainLabel.setBounds(width - 111, outputLevelSlider.getBottom() + 7, 108, 35);

    const auto shownSet = processor.getChannelMode();

    for (int i = 0; i < crossoverLabels.size(); ++i)
        crossoverLabels.getUnchecked(i)->setBounds(static_cast<int>((i + 1) * colW + columnsLeft - crossoverWidth / 2),
                                                   crossoverY, crossoverWidth, crossoverHeight);

    // Every set's fader of a band stands in its band's column; only the shown set's are visible.
    for (int index = 0; index < bandVolumeSliders.size(); ++index)
    {
        auto* fader = bandVolumeSliders.getUnchecked(index);
        const auto band = index % numBands;
        fader->setBounds(static_cast<int>((band + 0.5) * colW + columnsLeft - bandFaderWidth / 2), bandFaderY,
                         bandFaderWidth, bandFaderHeight);
        const bool shown = index / numBands == shownSet;
        fader->setVisible(shown);
        if (shown)
            gainReduxMeters.getUnchecked(band)->setBounds(fader->getX() - 3, bandFaderY, 5, fader->getHeight() - 35);
    }

    if (!bandVolumeSliders.isEmpty())
    {
        const auto& first = *bandVolumeSliders.getUnchecked(0);
        const auto y = first.getBottom() + 2;
        for (int b = 0; b < bypassButtons.size(); ++b)
        {
            const auto x0 = first.getX() + b * colW - 2;
            bypassButtons.getUnchecked(b)->setBounds(x0, y, 17, 17);
            soloButtons.getUnchecked(b)->setBounds(x0 + 17, y, 20, 17);
            linkButtons.getUnchecked(b)->setBounds(x0 + 37, y, 17, 17);
        }
        controlsToggle.setBounds(width / 2 - 35, first.getBottom() + 26, 80, 20);
    }

    // The band parameter labels belong to the expanded band controls: in the base layout they would lie under
    // and below the footer.
    for (int index = 0; index < parameterLabels.size(); ++index)
    {
        auto* label = parameterLabels.getUnchecked(index);
        const auto line = editorLineOf(index);
        const auto* row = tableRow(index);
        if (line < 0 || row == nullptr || row->group != static_cast<size_t>(shownSet))
        {
            label->setVisible(false);
            continue;
        }
        auto x = static_cast<int>(row->band) * colW + firstLabelX;
        if (row->rangeEnd == RangeEnd::minimum)
            x -= pairOffset;
        else if (row->rangeEnd == RangeEnd::maximum)
            x += pairOffset;
        label->setBounds(x, lineY(line), labelWidth, labelHeight);
        label->setVisible(stretched);
    }
    repaint();
}

bool OrvaneEditor::needsTicks() const
{
    // Running audio may move the meters at any time. Once it has stopped, the tick that asks has shown its
    // last block.
    return processor.areMetersLive();
}

bool OrvaneEditor::ticksMayBeSlow() const
{
    // Meters at rest (silence, a host that has stopped playing) are looked at less often; the first block
    // that differs brings the full pace back.
    return stillTicks >= ticksBeforeRest;
}

void OrvaneEditor::timerUpdate()
{
    auto meters = vq::orvane::v3::Meters::at_rest();
    if (!processor.readMeters(meters))
        return;
    stillTicks = std::memcmp(&meters, &shownMeters, sizeof meters) == 0 ? stillTicks + 1 : 0;
    shownMeters = meters;
    inputGainLabel.showMeters(meters);
    outputGainLabel.showMeters(meters);

    // Each meter repaints only where its drawing moves by a pixel or more: at rest nothing is painted.
    const auto loudness = meters.loudness;
    for (auto [fader, first] :
         {std::pair<VUParamSlider*, int>{&inputLevelSlider, 0}, std::pair<VUParamSlider*, int>{&outputLevelSlider, 2}})
        fader->setMeter({loudness[first].momentary, loudness[first + 1].momentary},
                        {loudness[first].peak, loudness[first + 1].peak}, true);

    for (int index = 0; index < bandVolumeSliders.size(); ++index)
    {
        const auto band = index % numBands;
        const auto set = index / numBands;
        const auto& record = meters.bands[numSets * band + set];
        auto* fader = bandVolumeSliders.getUnchecked(index);
        fader->setMeter({record.rms, fader->levels[1]}, {record.peak, fader->peaks[1]}, false);
    }

    // The meters show the gain change of the set the columns show.
    const auto mode = processor.getChannelMode();
    if (auto* volume = floatParameter(plugin, ParamConfigs::bandRowIndex(0, 0, ParamConfigs::volumeRow)))
        for (int b = 0; b < gainReduxMeters.size(); ++b)
            gainReduxMeters.getUnchecked(b)->setValue(
                GainReduxMeter::positionFor(meters.bands[numSets * b + mode], volume->getNormalisableRange()));
}

void OrvaneEditor::buttonClicked(juce::Button* button)
{
    if (button == &controlsToggle)
    {
        processor.getDataProperties().controlsStretched.set(controlsToggle.getToggleState());
        resized();
        return;
    }
    if (const auto band = linkButtons.indexOf(dynamic_cast<juce::DrawableButton*>(button)); band >= 0)
    {
        linkClicked(band);
        refreshBands();
    }
    resized();
}

void OrvaneEditor::linkClicked(int band)
{
    auto& watcher = processor.getBandLinks();
    auto& linkedOnOff = processor.getDataProperties().bandsLinkedOnOff;
    const bool state = linkButtons.getUnchecked(band)->getToggleState();
    if (juce::ModifierKeys::currentModifiers.isAltDown())
    {
        for (int j = 0; j < numBands; ++j)
        {
            linkedOnOff.set(state);
            watcher.setBandLinked(j, state);
            linkButtons.getUnchecked(j)->setToggleState(state, juce::dontSendNotification);
        }
    }
    else if (!linkedOnOff.get())
    {
        // Linking was off: it starts again with the clicked band alone.
        for (int j = 0; j < numBands; ++j)
        {
            linkButtons.getUnchecked(j)->setToggleState(j == band, juce::dontSendNotification);
            watcher.setBandLinked(j, j == band);
        }
        linkedOnOff.set(true);
    }
    else
        watcher.setBandLinked(band, state);
}

void OrvaneEditor::bypassClicked(int band)
{
    auto& enabledProperty = processor.getDataProperties().bandsEnabled;
    auto enabled = enabledProperty.get();
    if (std::none_of(enabled.begin(), enabled.end(), [](bool b) { return b; }))
        enabled.fill(true);
    enabled[static_cast<size_t>(band)] = bypassButtons.getUnchecked(band)->getToggleState();
    if (std::none_of(enabled.begin(), enabled.end(), [](bool b) { return b; }))
    {
        // The last enabled band stays enabled: show the stored state again.
        refreshBands();
        return;
    }
    enabledProperty.set(enabled);
    refreshBands();
}

void OrvaneEditor::soloClicked(int band)
{
    auto& soloProperty = processor.getDataProperties().bandsSoloActive;
    if (juce::ModifierKeys::currentModifiers.isAltDown())
        soloProperty.set(BandFlags{});
    else
    {
        auto solo = soloProperty.get();
        solo[static_cast<size_t>(band)] = soloButtons.getUnchecked(band)->getToggleState();
        soloProperty.set(solo);
    }
    refreshBands();
}

void OrvaneEditor::refreshBands()
{
    auto& data = processor.getDataProperties();
    // No band enabled counts as all five, as the engine takes it.
    const auto enabled = data.getEnabledBands();
    for (int b = 0; b < numBands; ++b)
        bypassButtons.getUnchecked(b)->setToggleState(enabled[static_cast<size_t>(b)], juce::sendNotification);

    const auto solo = data.bandsSoloActive.get();
    for (int b = 0; b < numBands; ++b)
        soloButtons.getUnchecked(b)->setToggleState(solo[static_cast<size_t>(b)], juce::sendNotification);

    const auto accent = findColour(LookAndFeel_Global::accentColourId);
    BandFlags linked{};
    for (int b = 0; b < numBands; ++b)
    {
        linked[static_cast<size_t>(b)] = processor.getBandLinks().isBandLinked(b);
        linkButtons.getUnchecked(b)->setToggleState(linked[static_cast<size_t>(b)], juce::dontSendNotification);
    }
    // Every control of a band row, in every set: half opaque while its band is disabled, in the accent colour
    // while it is linked.
    const auto look = [&](juce::Component& control, size_t band) {
        control.setAlpha(enabled[band] ? 1.0f : disabledBandAlpha);
        const auto colour = linked[band] ? accent : juce::Colours::lightgrey;
        if (auto* fader = dynamic_cast<VUParamSlider*>(&control))
        {
            fader->setColour(juce::Slider::thumbColourId, colour);
            fader->setColour(juce::Slider::textBoxTextColourId, colour);
        }
        control.setColour(juce::Label::textColourId, colour);
    };
    for (int index = 0; index < parameterLabels.size(); ++index)
        if (const auto* row = tableRow(index); row != nullptr && row->bandRow.has_value())
            look(*parameterLabels.getUnchecked(index), row->band);
    for (int index = 0; index < bandVolumeSliders.size(); ++index)
        look(*bandVolumeSliders.getUnchecked(index), static_cast<size_t>(index % numBands));

    for (int i = 0; i < crossoverLabels.size(); ++i)
        crossoverLabels.getUnchecked(i)->setVisible(isCrossoverActive(i));

    refreshCrossovers();
    resized();
    repaint();
}

void OrvaneEditor::refreshCrossovers()
{
    const auto crossovers = processor.getDataProperties().getCrossovers();
    for (int i = 0; i < crossoverLabels.size(); ++i)
    {
        auto* label = crossoverLabels.getUnchecked(i);
        const auto frequency = crossovers[static_cast<size_t>(i)];
        label->popup.slider.setValue(frequency, juce::sendNotification);
        juce::Value value(frequency);
        label->valueChanged(value);
        label->setValueText(static_cast<float>(frequency));
    }
}

void OrvaneEditor::setCrossover(int index)
{
    auto& property = processor.getDataProperties().crossovers;
    auto stored = property.get();
    const auto value = static_cast<float>(crossoverLabels.getUnchecked(index)->popup.slider.getValue());
    stored[static_cast<size_t>(index)] = static_cast<int>(value);

    const auto ratio = BandLayout::crossoverMinRatio;
    // Only the direct neighbours are pushed; the processor spaces the rest when it reads them.
    auto push = [&stored, this](int neighbour, float limit) {
        auto* label = crossoverLabels.getUnchecked(neighbour);
        label->popup.slider.setValue(limit, juce::sendNotificationAsync);
        stored[static_cast<size_t>(neighbour)] = static_cast<int>(limit);
        label->setText(juce::String(limit), juce::sendNotification);
    };
    if (index > 0)
        if (const auto limit = value / ratio; crossoverLabels.getUnchecked(index - 1)->popup.slider.getValue() > limit)
            push(index - 1, limit);
    if (index < numCrossovers - 1)
        if (const auto limit = value * ratio; limit > crossoverLabels.getUnchecked(index + 1)->popup.slider.getValue())
            push(index + 1, limit);

    property.set(stored);

    if (pendingCrossoverRebuild && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        pendingCrossoverRebuild = false;
        processor.rebuildEngineIfChanged();
    }
}

void OrvaneEditor::crossoverTextChanged(int index)
{
    auto* label = crossoverLabels.getUnchecked(index);
    if (label->isMouseOverOrDragging(false) || label->isPopupShown())
        setCrossover(index);
}

void OrvaneEditor::crossoverEditorHidden(int index)
{
    setCrossover(index);
    if (!crossoverLabels.getUnchecked(index)->isPopupShown())
        processor.rebuildEngineIfChanged();
    else
        pendingCrossoverRebuild = true;
}

void OrvaneEditor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != processor.getDataTree())
        return;
    auto& data = processor.getDataProperties();
    if (property == data.controlsStretched.getName())
    {
        controlsToggle.setToggleState(data.controlsStretched.get(), juce::dontSendNotification);
        setSize(baseWidth, data.controlsStretched.get() ? stretchedHeight : baseHeight);
        finishSettingsGlide();
    }
    else if (property == data.settingsStretched.getName())
    {
        // The panel's title button shows the stored state also when another editor of this processor changed it.
        settingsBox.headerButton.setToggleState(data.settingsStretched.get(), juce::dontSendNotification);
        resized();
    }
    else if (property == data.topology.getName())
    {
        csMenuBarItem->updateVisibility();
        resized();
    }
    else if (property == data.crossovers.getName() || property == data.bandsEnabled.getName())
        refreshCrossovers();
    else if (property == data.lufsType.getName() || property == data.outputMeterLabelsDiffMode.getName())
    {
        // The read-outs show the new choice now, not at a meter tick that may never come.
        inputGainLabel.refresh();
        outputGainLabel.refresh();
    }
    refreshBands();
}

void OrvaneEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    csMenuBarItem->updateVisibility();
    resized();
    // The channel set shown may have changed, and its gain-reduction meters with it.
    wakeTicks();
}

} // namespace vq::jp::orvane3
