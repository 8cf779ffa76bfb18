/*
 * Builds and runs the editor of a multi-band processor: crossover frequency labels, per-band
 * volume faders with gain meters, bypass/solo/link buttons, per-band parameter labels, input and
 * output level faders, a settings panel and a footer. The constructor makes controls from the
 * plugin's parameter list and names them after their parameters; layout, visibility and band
 * colouring are then chosen by substrings of those names (set prefix, band token, "Min"/"Max",
 * "Attack"…). Shared state lives in the processor's data properties: click handlers write a
 * property and call refreshBands, which rereads everything, re-colours and lays out, while
 * valueTreePropertyChanged brings in changes made elsewhere. A timer pulls meter blocks, and
 * shift-dragging one level fader moves the other the opposite way inside one change gesture.
 */
#include "orvane3/OrvaneEditor.h"

#include "jp/EmbeddedImages.h"
#include "jp/LookAndFeel_Global.h"
#include "jp/Palette.h"
#include "orvane3/MeterExchange.h"
#include "orvane3/ParamConfigs.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vq::jp::orvane3 {
namespace {

/** Controls bound to a parameter carry its name, cut to this length, as their component name. */
constexpr int nameLength = 20;
using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;

constexpr int numBands = static_cast<int>(BandLayout::count);
constexpr int numCrossovers = static_cast<int>(BandLayout::crossoverCount);
// Left and right margin of the band columns; columnWidth shares the rest, so at a width of 800 the
// columns span 120 to 680, the same 560 pixels as the dark panel drawn in paint.
constexpr int columnsLeft = 120;
// Meter poll period: 20 reads a second.
constexpr int meterTimerMs = 50;
// Footer geometry used by resized: the menu row ends at this y, then the gap, then a footer of at
// most this height.
constexpr int menuRowBottom = 56;
constexpr int footerGap = 10;
constexpr int maxFooterHeight = 21;
// Crossover labels sit in the same row as the band names drawn in paint.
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
/** Labels of one band in one channel set: every band row but the volume, which the fader shows. */
constexpr int labelsPerBand = static_cast<int>(vq::orvane::v3::parameter::Table::bandRowCount) - 1;
/** Band records of the meter block: numSets · band + channel set. */
constexpr int numSets = static_cast<int>(ChannelGroups::count);
// Alpha given to every child whose name holds the token of a disabled band.
constexpr float disabledBandAlpha = 0.5f;
// Alpha byte (0–255 scale) of the heading separators and crossover lines.
const juce::uint8 separatorAlpha = 0x4c;

// Drawn by paint in this order, one for each new row of parameter labels; later rows get an empty
// heading.
const char* const headings[] = {"THRESHOLD (dBFS)", "RATIO", "Min - Max  ATTACK (ms)", "Min - Max  RELEASE (ms)"};

/** The band a component name belongs to: its band name with a blank on each side (" MF " is not in " HMF "). */
juce::String bandToken(int band)
{
    // Matched with contains() against component names, so a component belongs to a band only if
    // its name holds the band name set off by blanks.
    return " " + juce::String(BandLayout::names[band]) + " ";
}

juce::AudioParameterFloat* floatParameter(IPlugin& processor, int index)
{
    // The cast yields nullptr for a parameter that is not a float parameter; every caller checks
    // before use.
    return dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[index]);
}

int columnWidth(int width)
{
    // Integer division: any remainder pixels stay unused at the right of the last column.
    return (width - 2 * columnsLeft) / numBands;
}

} // namespace

// The two level faders are bound to parameters 0 and 1; the rest are built from the whole
// parameter list below.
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
        // The index is captured so each label reports which crossover it edits.
        label->onTextChange = [this, i] { crossoverTextChanged(i); };
        // The label's own reaction (taking its pop-up away) comes first, so the pop-up's state is known here.
        label->onEditorHide = [this, i, hidePopup = label->onEditorHide] {
            if (hidePopup)
                hidePopup();
            // Runs after the label's own handler, so isPopupShown already tells whether a later
            // rebuild must wait.
            crossoverEditorHidden(i);
        };
    }
    const auto crossovers = data.getCrossovers();
    for (int i = 0; i < numCrossovers; ++i)
    {
        auto& slider = crossoverLabels.getUnchecked(i)->popup.slider;
        // Each popup slider is limited to its crossover's range and loaded without notification,
        // so nothing reacts while the editor is still half built.
        slider.setRange(BandLayout::crossovers[i].lowestHz, BandLayout::crossovers[i].highestHz, 0.0);
        slider.setValue(crossovers[static_cast<size_t>(i)], juce::dontSendNotification);
    }
    // Pushes the stored values again, now with notifications and label text.
    refreshCrossovers();

    addAndMakeVisible(footerBox);
    addAndMakeVisible(inputLevelSlider);
    addAndMakeVisible(outputLevelSlider);
    addAndMakeVisible(inputGainLabel);
    addAndMakeVisible(outputGainLabel);
    // Marks the right-hand gain label as the output one.
    outputGainLabel.isOutput = true;
    // The footer is kept above siblings whose bounds reach into its area.
    footerBox.toFront(false);

    addAndMakeVisible(controlsToggle);
    controlsToggle.setClickingTogglesState(true);
    controlsToggle.setToggleState(data.controlsStretched.get(), juce::dontSendNotification);
    // Clicks reach buttonClicked, which writes controlsStretched.
    controlsToggle.addListener(this);

    for (int b = 0; b < numBands; ++b)
    {
        auto* meter = gainReduxMeters.add(new GainReduxMeter());
        // Placeholder position until the first successful meter read in timerCallback.
        meter->value = 0.75f;
        addAndMakeVisible(meter);

        auto* solo = soloButtons.add(new juce::TextButton("S"));
        solo->setClickingTogglesState(true);
        addAndMakeVisible(solo);

        auto* bypass = bypassButtons.add(new juce::DrawableButton("bypass", juce::DrawableButton::ImageFitted));
        const juce::DrawableImage enabledImage(EmbeddedImages::bypassOnImage());
        const juce::DrawableImage disabledImage(EmbeddedImages::bypassOffImage());
        // The fifth slot is the image shown while toggled on; refreshBands keeps the toggle on
        // while the band is enabled. JUCE keeps its own copies, so the local drawables may go out
        // of scope.
        bypass->setImages(&enabledImage, nullptr, nullptr, nullptr, &disabledImage);
        bypass->setClickingTogglesState(true);
        addAndMakeVisible(bypass);

        auto* link = linkButtons.add(new juce::DrawableButton("link", juce::DrawableButton::ImageFitted));
        const juce::DrawableImage unlinkedImage(EmbeddedImages::linkOffImage());
        const juce::DrawableImage linkedImage(EmbeddedImages::linkOnImage());
        link->setImages(&unlinkedImage, nullptr, nullptr, nullptr, &linkedImage);
        // Link buttons go through buttonClicked, unlike bypass and solo which use onClick; the
        // initial "on" is replaced by the stored link state in refreshBands.
        link->addListener(this);
        link->setToggleState(true, juce::dontSendNotification);
        link->setClickingTogglesState(true);
        addAndMakeVisible(link);

        bypass->onClick = [this, b] { bypassClicked(b); };
        solo->onClick = [this, b] { soloClicked(b); };
    }

    const auto& parameters = plugin.getParameters();
    // One label per parameter, in parameter order, so label index equals parameter index; the
    // pairing loop below and the layout in resized rely on this.
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = floatParameter(plugin, index);
        const auto name = parameters[index]->getName(nameLength);
        // A label is made even when the parameter is not a float (nullptr) to keep indices
        // aligned.
        auto* label = parameterLabels.add(new ParameterLabel(parameter));
        addAndMakeVisible(label);
        // Decimals follow the name; the Attack/Release test runs after, so a name holding both
        // "Ratio" and "Attack" ends with 0 decimals but keeps the ":1" suffix.
        if (name.contains("Threshold"))
            label->decimals = 1;
        else if (name.contains("Ratio"))
        {
            label->decimals = 2;
            label->suffix = ":1";
        }
        if (name.contains("Attack") || name.contains("Release"))
            label->decimals = 0;
        if (parameter != nullptr)
            label->setValueText(parameter->get());
        if (name.contains("Volume"))
        {
            // Volume parameters also get a fader, added hidden; resized shows those of the shown
            // channel set. Their order must be set-major, band-minor, since timerCallback reads
            // index % numBands as band and index / numBands as set.
            auto* fader = bandVolumeSliders.add(new VUParamSlider(parameter));
            fader->setName(name);
            addChildComponent(fader);
        }
    }
    // Each time label edits its minimum and maximum together.
    for (int index = 0; index < parameterLabels.size(); ++index)
    {
        const auto name = parameters[index]->getName(nameLength);
        auto* here = floatParameter(plugin, index);
        // Pairing assumes each " Min" parameter sits directly before its " Max".
        if (name.contains(" Min"))
        {
            if (auto* next = floatParameter(plugin, index + 1); here != nullptr && next != nullptr)
                parameterLabels.getUnchecked(index)->popup.slider.setMinMaxMode(here, next);
        }
        else if (name.contains(" Max"))
        {
            if (auto* previous = floatParameter(plugin, index - 1); here != nullptr && previous != nullptr)
                parameterLabels.getUnchecked(index)->popup.slider.setMinMaxMode(previous, here);
        }
    }

    // Hidden until its stored expanded state is applied.
    addChildComponent(settingsBox);
    settingsBox.onHeaderClicked = [this] {
        // The stored property is the source of truth; valueTreePropertyChanged writes it back to
        // the button.
        processor.getDataProperties().settingsStretched.set(settingsBox.headerButton.getToggleState());
    };
    // Called directly, before the tree listener is added below, to apply the stored settings
    // state; it also runs refreshBands.
    valueTreePropertyChanged(processor.getDataTree(), data.settingsStretched.getName());
    // When the button disagrees with the store, it is set and the header reaction runs as a click
    // would.
    if (const bool expanded = data.settingsStretched.get(); expanded != settingsBox.headerButton.getToggleState())
    {
        settingsBox.headerButton.setToggleState(expanded, juce::dontSendNotification);
        settingsBox.onHeaderClicked();
    }
    settingsBox.setVisible(true);

    menuBarWidth = 480;
    setSize(baseWidth, data.controlsStretched.get() ? stretchedHeight : baseHeight);
    // setSize calls resized only when the size changes, so layout is forced once here.
    resized();

    // The centre/side item sits first in the menu bar, shown only while centre and side are split.
    csMenuBarItem->margins = {0.0f, 10.0f, 0.0f, 0.0f};
    csMenuBarItem->setSize(60, 16);
    // Inserted at position 0 of the menu bar.
    menuBar.insertItem(0, csMenuBarItem.get(), false, true);
    csMenuBarItem->updateVisibility();
    // Cancels any glide started by resized and moves the panel straight to its final place.
    finishSettingsGlide();

    // Listening to all children is what lets the mouse handlers see child sliders as
    // e.eventComponent.
    addMouseListener(this, true);
    // paint fills the whole area, so no parent painting is needed.
    setOpaque(true);

    // Both listeners are removed in the destructor.
    processor.getDataTree().addListener(this);
    processor.getBusLayoutBroadcaster().addChangeListener(this);

    startTimer(meterTimerMs);
    // Sets buttons, colours, crossover visibility and layout from the stored state.
    refreshBands();
}

OrvaneEditor::~OrvaneEditor()
{
    // Destroyed during a shift-drag: the release will not come.
    if (shiftDragPartner != nullptr)
        shiftDragPartner->endChangeGesture();
    // Nor will the mouse enter another control: the host hears the linked followers let go.
    processor.getBandLinks().endFollowerGestures();
    // Detaching keeps the tree and the broadcaster from calling a destroyed editor.
    processor.getDataTree().removeListener(this);
    processor.getBusLayoutBroadcaster().removeChangeListener(this);
}

juce::String OrvaneEditor::shownSetPrefix() const
{
    // The channel mode indexes the set prefixes; components of the shown set have names that start
    // with the result.
    const auto mode = static_cast<size_t>(processor.getChannelMode());
    jassert(mode < ChannelGroups::count);
    return ChannelGroups::prefixes[mode];
}

void OrvaneEditor::mouseEnter(const juce::MouseEvent& e)
{
    // With the recursive mouse listener this fires for every child; names of parameter controls
    // are parameter names, so band links learns which parameter is under the mouse.
    if (e.eventComponent != nullptr)
        processor.getBandLinks().setActiveParameter(e.eventComponent->getName());
}

void OrvaneEditor::mouseExit(const juce::MouseEvent&) {}

void OrvaneEditor::mouseDown(const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;
    // The null check keeps a second press from opening a second gesture on the partner.
    if (e.mods.isShiftDown() && shiftDragPartner == nullptr &&
        (component == &inputLevelSlider || component == &outputLevelSlider))
    {
        // Start values of both faders; mouseDrag moves the partner relative to these.
        dragStartInput = static_cast<float>(inputLevelSlider.getValue());
        dragStartOutput = static_cast<float>(outputLevelSlider.getValue());
        // The host records the follower's moves as the user's: one gesture from the press to the release.
        auto& partner = component == &inputLevelSlider ? outputLevelSlider : inputLevelSlider;
        shiftDragPartner = partner.getParameter();
        if (shiftDragPartner != nullptr)
            shiftDragPartner->beginChangeGesture();
    }
    // Ctrl-click on a band fader clicks its band's link button; j % numBands maps a fader of any
    // set to its column.
    if (e.mods.isCtrlDown())
        if (const auto j = bandVolumeSliders.indexOf(dynamic_cast<VUParamSlider*>(component)); j >= 0)
            linkButtons.getUnchecked(j % numBands)->triggerClick();
}

void OrvaneEditor::mouseDrag(const juce::MouseEvent& e)
{
    // Releasing shift mid-drag stops the follow, but the gesture stays open until mouseUp.
    if (!e.mods.isShiftDown() || shiftDragPartner == nullptr)
        return;
    // Written at once, so the value lands inside the partner's gesture.
    if (e.eventComponent == &inputLevelSlider)
    {
        // Mirror move: dragging input from -6 to -2 (moved 4) sets output from a start of 0 to -4.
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
    // True moves the panel to the animation's end position instead of leaving it midway.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(&settingsBox, true);
}

bool OrvaneEditor::isCrossoverActive(int index) const
{
    // top becomes the highest enabled band above band 0. A crossover counts only if its lower band
    // is enabled and some enabled band lies above it: with bands 0 and 2 enabled, crossover 0 is
    // active and crossover 1 is not. It reads button states, so it follows refreshBands.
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
    // Fixed dark panel behind the band columns.
    g.fillRoundedRectangle(120.0f, 67.0f, 560.0f, 546.0f, 6.0f);

    const juce::Font headingFont(12.0f);
    const auto lineColour = juce::Colours::grey.withAlpha(separatorAlpha);
    // A heading is drawn whenever a label lies more than 15 pixels below the last separator. With
    // rows at 440, 482, 524 and 566 met in that order, four headings are drawn and lastY ends at
    // 556; later labels at those rows add none.
    int lastY = 0;
    size_t heading = 0;
    for (auto* label : parameterLabels)
    {
        const auto y = label->getY();
        if (y - 15 > lastY)
        {
            const juce::String text = heading < std::size(headings) ? headings[heading] : "";
            const auto w = static_cast<int>(std::ceil(headingFont.getStringWidthFloat(text)));
            lastY = y - 10;
            g.setFont(headingFont);
            g.setColour(Palette::accentBlue);
            g.drawText(text, width / 2 - w / 2, y - 20, w, 20, juce::Justification::centred, true);
            g.setColour(lineColour);
            // Separators run from x 140 to 10 pixels left of the heading, and from 10 pixels right
            // of it to width minus 140.
            g.fillRect(140, lastY, width / 2 - w / 2 - 10 - 140, 1);
            g.fillRect(width / 2 + w / 2 + 10, lastY, width - 140 - (width / 2 + w / 2 + 10), 1);
            ++heading;
        }
    }
    // The dash between min and max: a Min label at x-23 and width 40 ends 6 pixels before its Max
    // label at x+23, and the line fills that gap.
    for (auto* label : parameterLabels)
        if (label->isVisible() && label->getName().contains(" Min"))
        {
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
    // Column boundaries are drawn only where a crossover is active.
    for (int b = 0; b < numCrossovers; ++b)
        if (isCrossoverActive(b))
        {
            const auto x = static_cast<float>(columnsLeft + (b + 1) * colW);
            g.drawLine(x, 100.0f, x, 350.0f, 1.2f);
        }

    g.setColour(juce::Colours::white);
    // IN and OUT sit 25 pixels above their faders.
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
    // Each step is clamped to what is left: at height 600 the footer is 21 high at y 579 and the
    // panel gets 513; at height 60 the gap shrinks to 4 and the footer to 0.
    const auto top = std::min(height, menuRowBottom);
    const auto gap = std::min(height - top, footerGap);
    const auto footerHeight = std::min(height - top - gap, maxFooterHeight);
    footerBox.setBounds(0, height - footerHeight, width, footerHeight);
    // The settings panel stands on the footer while the band controls are expanded; otherwise it stays put.
    if (stretched)
        settingsBox.glideAbove(height - footerHeight, width, height - top - gap - footerHeight);

    inputLevelSlider.setBounds(21, levelFaderY, levelFaderWidth, levelFaderHeight);
    // The output fader and gain label mirror the input ones from the right edge.
    outputLevelSlider.setBounds(width - 99, levelFaderY, levelFaderWidth, levelFaderHeight);
    inputGainLabel.setBounds(9, inputLevelSlider.getBottom() + 7, 108, 35);
    outputGainLabel.setBounds(width - 111, outputLevelSlider.getBottom() + 7, 108, 35);

    const auto prefix = shownSetPrefix();

    // Each crossover label is centred on the boundary between columns i and i+1.
    for (int i = 0; i < crossoverLabels.size(); ++i)
        crossoverLabels.getUnchecked(i)->setBounds(static_cast<int>((i + 1) * colW + columnsLeft - crossoverWidth / 2),
                                                   crossoverY, crossoverWidth, crossoverHeight);

    // n counts shown faders only, so the shown set fills columns from 0; hidden faders take the
    // bounds of the next column too. The first fader always lands in column 0.
    int n = 0;
    for (auto* fader : bandVolumeSliders)
    {
        fader->setBounds(static_cast<int>((n + 0.5) * colW + columnsLeft - bandFaderWidth / 2), bandFaderY,
                         bandFaderWidth, bandFaderHeight);
        const bool shown = fader->getName().startsWith(prefix);
        fader->setVisible(shown);
        if (shown)
        {
            if (auto* meter = gainReduxMeters[bandVolumeSliders.indexOf(fader) % numBands])
                meter->setBounds(fader->getX() - 3, bandFaderY, 5, fader->getHeight() - 35);
            ++n;
        }
    }

    // The button row is keyed to the first fader, which is always in column 0: 17 bypass, 20 solo,
    // 17 link, starting 2 pixels left of the fader.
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
    int k = 0;
    for (auto* label : parameterLabels)
    {
        const auto name = label->getName();
        if (name.contains("Volume") || !name.startsWith(prefix))
        {
            label->setVisible(false);
            continue;
        }
        // k counts shown labels, so k / labelsPerBand is the column; this holds while each band's
        // shown labels follow one another in parameter order.
        auto x = (k / labelsPerBand) * colW + 160;
        const auto y = name.contains("Attack")    ? 524
                       : name.contains("Release") ? 566
                       : name.contains("Ratio")   ? 482
                                                  : 440;
        if (name.contains("Min"))
            x -= 23;
        else if (name.contains("Max"))
            x += 23;
        label->setBounds(x, y, labelWidth, labelHeight);
        // Hidden in the base layout even though they keep their bounds.
        label->setVisible(stretched);
        ++k;
    }
    repaint();
}

void OrvaneEditor::timerCallback()
{
    IMainComponent::timerCallback();

    auto meters = MeterExchange::atRest();
    // On a failed read the meters keep their last values.
    if (!processor.readMeters(meters))
        return;

    const auto loudness = meters.loudness;
    // Loudness entries 0 and 1 feed the input fader's two bars, 2 and 3 the output's.
    for (auto [fader, first] :
         {std::pair<VUParamSlider*, int>{&inputLevelSlider, 0}, std::pair<VUParamSlider*, int>{&outputLevelSlider, 2}})
    {
        fader->levels = {loudness[first].momentary, loudness[first + 1].momentary};
        fader->peaks = {loudness[first].peak, loudness[first + 1].peak};
        fader->stereo = true;
        fader->repaint();
    }

    for (int index = 0; index < bandVolumeSliders.size(); ++index)
    {
        const auto band = index % numBands;
        const auto set = index / numBands;
        // For example band 2 of set 1 reads record numSets · 2 + 1.
        const auto& record = meters.bands[numSets * band + set];
        auto* fader = bandVolumeSliders.getUnchecked(index);
        fader->levels[0] = record.rms;
        fader->peaks[0] = record.peak;
        fader->stereo = false;
        fader->repaint();
    }

    // The meters show the gain change of the set the columns show.
    const auto mode = processor.getChannelMode();
    // The volume range of band row (0, 0) scales every gain meter; without that parameter the
    // meters are left as they are.
    if (auto* volume = floatParameter(plugin, ParamConfigs::bandRowIndex(0, 0, ParamConfigs::volumeRow)))
        for (int b = 0; b < gainReduxMeters.size(); ++b)
        {
            auto* meter = gainReduxMeters.getUnchecked(b);
            meter->value =
                GainReduxMeter::positionFor(meters.bands[numSets * b + mode], volume->getNormalisableRange());
            meter->repaint();
        }
}

void OrvaneEditor::buttonClicked(juce::Button* button)
{
    if (button == &controlsToggle)
    {
        // The resize to the new height happens in valueTreePropertyChanged when the property
        // changes.
        processor.getDataProperties().controlsStretched.set(controlsToggle.getToggleState());
        resized();
        return;
    }
    // Only link buttons reach here besides controlsToggle; the cast yields nullptr for other
    // buttons and indexOf then gives -1.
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
    // Alt applies the clicked button's new state to every band and to the global link switch.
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
    // A stored state with no band enabled means all enabled, so it is filled before the click is
    // applied.
    if (std::none_of(enabled.begin(), enabled.end(), [](bool b) { return b; }))
        enabled.fill(true);
    enabled[static_cast<size_t>(band)] = bypassButtons.getUnchecked(band)->getToggleState();
    // Example: only band 2 enabled and its bypass clicked: nothing would stay enabled, so the
    // store is left and refreshBands turns the button back on.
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
    // Alt clears every solo, whichever button was clicked.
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
    {
        const bool on = enabled[static_cast<size_t>(b)];
        bypassButtons.getUnchecked(b)->setToggleState(on, juce::sendNotification);
        // Every child carrying this band's token is dimmed while the band is disabled.
        for (auto* child : getChildren())
            if (child->getName().contains(bandToken(b)))
                child->setAlpha(on ? 1.0f : disabledBandAlpha);
    }

    const auto solo = data.bandsSoloActive.get();
    for (int b = 0; b < numBands; ++b)
        soloButtons.getUnchecked(b)->setToggleState(solo[static_cast<size_t>(b)], juce::sendNotification);

    const auto accent = findColour(LookAndFeel_Global::accentColourId);
    for (int b = 0; b < numBands; ++b)
    {
        // Linked bands take the accent colour on their labels and faders; unlinked ones light
        // grey.
        const bool linked = processor.getBandLinks().isBandLinked(b);
        linkButtons.getUnchecked(b)->setToggleState(linked, juce::dontSendNotification);
        const auto colour = linked ? accent : juce::Colours::lightgrey;
        for (auto* child : getChildren())
        {
            if (!child->getName().contains(bandToken(b)))
                continue;
            if (auto* label = dynamic_cast<ParameterLabel*>(child))
                label->setColour(juce::Label::textColourId, colour);
            else if (auto* fader = dynamic_cast<VUParamSlider*>(child))
            {
                fader->setColour(juce::Slider::thumbColourId, colour);
                fader->setColour(juce::Slider::textBoxTextColourId, colour);
                fader->setColour(juce::Label::textColourId, colour);
            }
        }
    }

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
        // Slider, the label's value reaction and its text are all fed the stored frequency.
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
    // Stored as int, so 999.7 Hz becomes 999.
    stored[static_cast<size_t>(index)] = static_cast<int>(value);

    const auto ratio = BandLayout::crossoverMinRatio;
    // Only the direct neighbours are pushed; the processor spaces the rest when it reads them.
    auto push = [&stored, this](int neighbour, float limit) {
        // Keeps the minimum ratio between neighbours: moving crossover i to f pulls crossover i-1
        // down to f / ratio if it was above that, and pushes i+1 up to f · ratio if it was below.
        auto* label = crossoverLabels.getUnchecked(neighbour);
        label->popup.slider.setValue(limit, juce::sendNotificationAsync);
        stored[static_cast<size_t>(neighbour)] = static_cast<int>(limit);
        // This setText reaches crossoverTextChanged for the neighbour, which commits only if the
        // mouse or popup is on that label.
        label->setText(juce::String(limit), juce::sendNotification);
    };
    if (index > 0)
        if (const auto limit = value / ratio; crossoverLabels.getUnchecked(index - 1)->popup.slider.getValue() > limit)
            push(index - 1, limit);
    if (index < numCrossovers - 1)
        if (const auto limit = value * ratio; limit > crossoverLabels.getUnchecked(index + 1)->popup.slider.getValue())
            push(index + 1, limit);

    property.set(stored);

    // A rebuild deferred by crossoverEditorHidden runs once no mouse button is held.
    if (pendingCrossoverRebuild && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        pendingCrossoverRebuild = false;
        processor.rebuildEngineIfChanged();
    }
}

void OrvaneEditor::crossoverTextChanged(int index)
{
    auto* label = crossoverLabels.getUnchecked(index);
    // Commits only user edits; programmatic text changes while the mouse is elsewhere and no popup
    // is open are ignored.
    if (label->isMouseOverOrDragging(false) || label->isPopupShown())
        setCrossover(index);
}

void OrvaneEditor::crossoverEditorHidden(int index)
{
    setCrossover(index);
    // With the popup gone the engine is rebuilt now; otherwise setCrossover does it after the
    // mouse is released.
    if (!crossoverLabels.getUnchecked(index)->isPopupShown())
        processor.rebuildEngineIfChanged();
    else
        pendingCrossoverRebuild = true;
}

void OrvaneEditor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the processor's own data tree is handled.
    if (tree != processor.getDataTree())
        return;
    auto& data = processor.getDataProperties();
    if (property == data.controlsStretched.getName())
    {
        controlsToggle.setToggleState(data.controlsStretched.get(), juce::dontSendNotification);
        setSize(baseWidth, data.controlsStretched.get() ? stretchedHeight : baseHeight);
        // Skips the glide resized just started, so the panel lands at once.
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
    // Runs for every property of the tree, including ones not tested above.
    refreshBands();
}

void OrvaneEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A bus layout change may show or hide the centre/side item and shift the layout.
    csMenuBarItem->updateVisibility();
    resized();
}

} // namespace vq::jp::orvane3
