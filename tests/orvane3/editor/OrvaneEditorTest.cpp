// The product's editor content: its layout at both heights against the pixel numbers of the design, the channel
// set it shows (with meters still reaching the hidden faders), the linked level drag (either fader, either way),
// the Ctrl-click link toggle, and the crossover labels (visibility, spacing of the neighbours, clamping, engine
// rebuilds).
#include "orvane3/editor/OrvaneEditor.h"
#include "support/gui/ControlFixture.h"
#include "support/gui/HostGestureRecorder.h"
#include "support/plugin/RecordingEngine.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

using vq::jp::VUParamSlider;
using vq::jp::orvane3::BandFlags;
using vq::jp::orvane3::CrossOverLabel;
using vq::jp::orvane3::CrossoverList;
using vq::jp::orvane3::OrvaneEditor;
using vq::test::OnScreen;
using vq::test::pumpMessages;
using vq::test::pumpUntil;
using Rect = juce::Rectangle<int>;

namespace {

class OrvaneEditorTest : public vq::test::ControlFixture
{
protected:
    OrvaneEditorTest() { processor.setEngineConstructor(engines.function()); }

    /** The component of the editor with this name (parameter controls carry their parameter's name). */
    template <typename Type>
    static Type& named(OrvaneEditor& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (auto* typed = dynamic_cast<Type*>(child); typed != nullptr && child->getName() == name)
                return *typed;
        ADD_FAILURE() << "no child named " << name;
        throw std::runtime_error("missing child");
    }

    /** Types `text` into a crossover label and presses Return, as a user would. */
    static void typeInto(CrossOverLabel& label, const juce::String& text)
    {
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // The text editor delivers its Return key as a message of its own.
        ASSERT_TRUE(pumpUntil([&label] { return !label.isBeingEdited(); }));
    }

    auto& data() { return processor.dataProperties; }

    /** Prepares the processor (one engine built at once) and lets the rebuilds of earlier state changes land. */
    void prepareEngine()
    {
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        ASSERT_TRUE(pumpUntil([this] { return processor.processorInfo != nullptr; }));
    }

    vq::test::RecordingConstructor engines;
};

} // namespace

TEST_F(OrvaneEditorTest, BoundsFollowTheDesignAtBothHeights)
{
    for (const bool stretched : {false, true})
    {
        SCOPED_TRACE(stretched ? "800 x 667" : "800 x 442");
        data().controlsStretched.set(stretched);
        OrvaneEditor editor(processor);
        EXPECT_EQ(editor.getBounds(), Rect(0, 0, 800, stretched ? 667 : 442));

        EXPECT_EQ(editor.footerBox.getBounds(), Rect(0, stretched ? 646 : 421, 800, 21));
        EXPECT_TRUE(editor.footerBox.isVisible());
        // Nothing shown above the footer covers it.
        const auto& children = editor.getChildren();
        for (int i = children.indexOf(&editor.footerBox) + 1; i < children.size(); ++i)
            if (children[i]->isVisible())
            {
                EXPECT_FALSE(children[i]->getBounds().intersects(editor.footerBox.getBounds()))
                    << children[i]->getName();
            }
        EXPECT_EQ(editor.inputLevelSlider.getBounds(), Rect(21, 93, 80, 322));
        EXPECT_EQ(editor.outputLevelSlider.getBounds(), Rect(701, 93, 80, 322));
        EXPECT_EQ(editor.inputGainLabel.getBounds(), Rect(9, 422, 108, 35));
        EXPECT_EQ(editor.outputGainLabel.getBounds(), Rect(689, 422, 108, 35));
        EXPECT_TRUE(editor.outputGainLabel.isOutput);
        EXPECT_FALSE(editor.inputGainLabel.isOutput);
        EXPECT_EQ(editor.controlsToggle.getBounds(), Rect(365, 386, 80, 20));
        EXPECT_EQ(editor.controlsToggle.getToggleState(), stretched);

        const char* bands[] = {"LF", "LMF", "MF", "HMF", "HF"};
        const int faderX[] = {151, 263, 375, 487, 599};
        const int crossoverX[] = {202, 314, 426, 538};
        const int buttonX[] = {149, 261, 373, 485, 597};
        const int labelX[] = {160, 272, 384, 496, 608};
        for (int b = 0; b < 5; ++b)
        {
            SCOPED_TRACE(bands[b]);
            const juce::String band = bands[b];
            auto& fader = named<VUParamSlider>(editor, "LR " + band + " Volume");
            EXPECT_TRUE(fader.isVisible());
            EXPECT_EQ(fader.getBounds(), Rect(faderX[b], 100, 50, 260));
            EXPECT_EQ(editor.gainReduxMeters[b]->getBounds(), Rect(faderX[b] - 3, 100, 5, 225));
            if (b < 4)
            {
                EXPECT_EQ(editor.crossoverLabels[b]->getBounds(), Rect(crossoverX[b], 73, 60, 17));
            }
            EXPECT_EQ(editor.bypassButtons[b]->getBounds(), Rect(buttonX[b], 362, 17, 17));
            EXPECT_EQ(editor.soloButtons[b]->getBounds(), Rect(buttonX[b] + 17, 362, 20, 17));
            EXPECT_EQ(editor.linkButtons[b]->getBounds(), Rect(buttonX[b] + 37, 362, 17, 17));

            // Six labels per band in four rows; they are part of the expanded band controls only.
            const std::map<juce::String, Rect> rows{
                {" Threshold", {labelX[b], 440, 40, 20}},        {" Ratio", {labelX[b], 482, 40, 20}},
                {" Attack Min", {labelX[b] - 23, 524, 40, 20}},  {" Attack Max", {labelX[b] + 23, 524, 40, 20}},
                {" Release Min", {labelX[b] - 23, 566, 40, 20}}, {" Release Max", {labelX[b] + 23, 566, 40, 20}}};
            for (const auto& [suffix, bounds] : rows)
            {
                auto& label = named<vq::jp::ParameterLabel>(editor, "LR " + band + suffix);
                EXPECT_EQ(label.getBounds(), bounds) << suffix;
                EXPECT_EQ(label.isVisible(), stretched) << suffix;
            }
            EXPECT_FALSE(named<vq::jp::ParameterLabel>(editor, "LR " + band + " Volume").isVisible());
        }
        for (auto* label : editor.parameterLabels)
            if (!label->getName().startsWith("LR "))
            {
                EXPECT_FALSE(label->isVisible()) << label->getName();
            }

        if (stretched)
        {
            // The settings panel stands on the footer: collapsed at once, expanded after its glide.
            EXPECT_TRUE(editor.settingsBox.isVisible());
            EXPECT_EQ(editor.settingsBox.getBounds(), Rect(0, 621, 800, 25));
            editor.settingsBox.headerButton.triggerClick();
            EXPECT_TRUE(pumpUntil([&] { return editor.settingsBox.getBounds() == Rect(0, 461, 800, 185); }))
                << editor.settingsBox.getBounds().toString();
            EXPECT_TRUE(data().settingsStretched.get());
            // Another editor of the processor collapses it: this one follows.
            data().settingsStretched.set(false);
            EXPECT_TRUE(pumpUntil([&] { return editor.settingsBox.getBounds() == Rect(0, 621, 800, 25); }))
                << editor.settingsBox.getBounds().toString();
        }

        // The open editor follows the property: the other height, and the labels with it.
        data().controlsStretched.set(!stretched);
        EXPECT_EQ(editor.getHeight(), stretched ? 442 : 667);
        EXPECT_EQ(named<vq::jp::ParameterLabel>(editor, "LR HF Ratio").isVisible(), !stretched);
    }
}

TEST_F(OrvaneEditorTest, BandLabelsShowTheirValuesAsPublishedAndEachPairEditsBothEnds)
{
    data().controlsStretched.set(true);
    data().topology.set(true);
    data().centerSide.set(true);
    OrvaneEditor editor(processor);
    ASSERT_EQ(processor.getChannelMode(), 2);
    // The texts the editor has always shown for the defaults: threshold with one decimal, the ratio with two and
    // ":1", the times whole (their unit is in the line's heading).
    const std::map<juce::String, juce::String> defaults{{" Threshold", "-40.0"}, {" Ratio", "3.00:1"},
                                                        {" Attack Min", "300"},  {" Attack Max", "400"},
                                                        {" Release Min", "300"}, {" Release Max", "400"}};
    for (const juce::String set : {"LR ", "C ", "S "})
        for (const juce::String band : {"LF", "LMF", "MF", "HMF", "HF"})
            for (const auto& [suffix, text] : defaults)
            {
                auto& label = named<vq::jp::ParameterLabel>(editor, set + band + suffix);
                EXPECT_EQ(label.getText(), text) << label.getName();
                EXPECT_EQ(label.isVisible(), set == "S ") << label.getName();
                const bool pair = suffix.contains("Min") || suffix.contains("Max");
                EXPECT_EQ(label.popup.slider.getSliderStyle() == juce::Slider::TwoValueHorizontal, pair)
                    << label.getName();
            }

    // Both labels of a pair edit the same two values, minimum first.
    setFromHost(parameter(ParamConfigs::bandRowIndex(2, 3, ParamConfigs::releaseMinRow)), 120.0f);
    setFromHost(parameter(ParamConfigs::bandRowIndex(2, 3, ParamConfigs::releaseMaxRow)), 950.0f);
    for (const juce::String suffix : {" Release Min", " Release Max"})
    {
        auto& slider = named<vq::jp::ParameterLabel>(editor, "S HMF" + suffix).popup.slider;
        EXPECT_TRUE(pumpUntil([&] { return slider.getMinValue() == 120.0 && slider.getMaxValue() == 950.0; }))
            << suffix << ": " << slider.getMinValue() << " " << slider.getMaxValue();
    }

    // Each line under its heading: a separator 10 pixels above the line's labels, on both sides of the heading,
    // and a dash from each minimum towards its maximum.
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
    const auto panel = image.getPixelAt(150, 400);
    for (const int y : {440, 482, 524, 566})
    {
        EXPECT_NE(image.getPixelAt(150, y - 10), panel) << "no separator above the line at " << y;
        EXPECT_NE(image.getPixelAt(650, y - 10), panel) << "no separator above the line at " << y;
        EXPECT_EQ(image.getPixelAt(150, y - 5), panel) << y;
    }
    for (const juce::String suffix : {" Attack Min", " Release Min"})
    {
        const auto bounds = named<vq::jp::ParameterLabel>(editor, "S LF" + suffix).getBounds();
        EXPECT_NE(image.getPixelAt(bounds.getRight() + 4, bounds.getCentreY()), panel) << "no dash after" << suffix;
    }
    const auto ratio = named<vq::jp::ParameterLabel>(editor, "S LF Ratio").getBounds();
    EXPECT_EQ(image.getPixelAt(ratio.getRight() + 4, ratio.getCentreY()), panel) << "a dash after a single value";
}

TEST_F(OrvaneEditorTest, CentreModeShowsTheCentreSetWhileEverySetReceivesItsMeters)
{
    data().topology.set(true);
    data().centerSide.set(false);
    data().controlsStretched.set(true);
    OrvaneEditor editor(processor);
    ASSERT_EQ(processor.getChannelMode(), 1);

    for (int index = 0; index < 15; ++index)
    {
        auto* fader = editor.bandVolumeSliders[index];
        EXPECT_EQ(fader->isVisible(), index / 5 == 1) << fader->getName();
    }
    int shownLabels = 0;
    for (auto* label : editor.parameterLabels)
        if (label->isVisible())
        {
            ++shownLabels;
            EXPECT_TRUE(label->getName().startsWith("C ")) << label->getName();
        }
    EXPECT_EQ(shownLabels, 30);
    EXPECT_EQ(named<VUParamSlider>(editor, "C LF Volume").getBounds(), Rect(151, 100, 50, 260));
    EXPECT_EQ(named<VUParamSlider>(editor, "C HF Volume").getBounds(), Rect(599, 100, 50, 260));
    EXPECT_EQ(named<vq::jp::ParameterLabel>(editor, "C HMF Attack Max").getBounds(), Rect(519, 524, 40, 20));

    // A recording engine's meter block, as the audio thread publishes it: every value distinct, so each fader
    // shows that it read its own record.
    prepareEngine();
    auto meters = vq::orvane::v3::Meters::at_rest();
    for (int i = 0; i < 4; ++i)
        meters.loudness[i] = {-1.0f - static_cast<float>(i), -10.0f - static_cast<float>(i), -30.0f, -40.0f};
    for (int r = 0; r < 15; ++r)
        meters.bands[r] = {-0.5f * static_cast<float>(r), -20.0f - static_cast<float>(r), 1.0f,
                           0.9f - 0.05f * static_cast<float>(r)};
    engines.latest()->meterBlock = meters;
    // One whole engine block (the largest block prepared for): the meters are published once per engine block.
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    auto& lastHidden = *editor.bandVolumeSliders[14];
    ASSERT_TRUE(pumpUntil([&] { return lastHidden.levels[0] == meters.bands[14].rms; }));
    for (int index = 0; index < 15; ++index)
    {
        const auto& record = meters.bands[3 * (index % 5) + index / 5];
        auto* fader = editor.bandVolumeSliders[index];
        EXPECT_EQ(fader->levels[0], record.rms) << fader->getName();
        EXPECT_EQ(fader->peaks[0], record.peak) << fader->getName();
        EXPECT_FALSE(fader->stereo);
    }
    for (auto [fader, first] : {std::pair<VUParamSlider*, int>{&editor.inputLevelSlider, 0},
                                std::pair<VUParamSlider*, int>{&editor.outputLevelSlider, 2}})
    {
        EXPECT_EQ(fader->levels,
                  (std::array<float, 2>{meters.loudness[first].momentary, meters.loudness[first + 1].momentary}));
        EXPECT_EQ(fader->peaks, (std::array<float, 2>{meters.loudness[first].peak, meters.loudness[first + 1].peak}));
        EXPECT_TRUE(fader->stereo);
    }
    // The gain-reduction meters follow the centre records: gain 0.5 is -6.02 dB on the band volume scale.
    const auto& volumeRange = lowBand(ParamConfigs::volumeRow).getNormalisableRange();
    for (int b = 0; b < 5; ++b)
        EXPECT_FLOAT_EQ(editor.gainReduxMeters[b]->value,
                        volumeRange.convertTo0to1(20.0f * std::log10(meters.bands[3 * b + 1].smallest_gain)))
            << b;
}

TEST_F(OrvaneEditorTest, ShiftDraggingEitherLevelFaderMovesTheOtherOppositelyInOneGestureEach)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    auto& mouse = *screen.mouse;
    vq::test::HostGestureRecorder host(processor);
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);

    const struct
    {
        const char* what;
        VUParamSlider& dragged;
        VUParamSlider& other;
        float upOrDown;
    } cases[] = {
        {"IN up", editor.inputLevelSlider, editor.outputLevelSlider, 1.0f},
        {"IN down", editor.inputLevelSlider, editor.outputLevelSlider, -1.0f},
        {"OUT up", editor.outputLevelSlider, editor.inputLevelSlider, 1.0f},
        {"OUT down", editor.outputLevelSlider, editor.inputLevelSlider, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both at 0 dB, as the host set them.
        setFromHost(parameter(0), 0.0f);
        setFromHost(parameter(1), 0.0f);
        ASSERT_TRUE(pumpUntil([&] { return c.dragged.getValue() == 0.0 && c.other.getValue() == 0.0; }));
        host.clear();

        // A shift-drag from the fader's middle (it does not jump to the press), a pixel at a time, until the
        // dragged level has moved by 3 dB.
        const auto grab = c.dragged.getBounds().getCentre().toFloat();
        mouse.move(grab, shift);
        mouse.press(grab, shift);
        float y = grab.y;
        while (std::abs(c.dragged.getValue()) < 3.0 && std::abs(y - grab.y) < static_cast<float>(c.dragged.getHeight()))
            mouse.drag({grab.x, y -= c.upOrDown}, shift);
        const auto moved = static_cast<float>(c.dragged.getValue());
        mouse.release({grab.x, y}, shift);
        ASSERT_GE(moved * c.upOrDown, 3.0f) << "the dragged fader moved " << moved << " dB";
        ASSERT_LT(moved * c.upOrDown, 4.0f) << "the dragged fader moved " << moved << " dB";

        // The other level went the opposite way by as much, on the fader and in its parameter.
        EXPECT_FLOAT_EQ(static_cast<float>(c.other.getValue()), -moved);
        const auto otherIndex = &c.other == &editor.inputLevelSlider ? 0 : 1;
        EXPECT_TRUE(pumpUntil([&] { return std::abs(processor.getParameterValue(otherIndex) + moved) < 1e-4f; }))
            << processor.getParameterValue(otherIndex);
        EXPECT_NEAR(processor.getParameterValue(1 - otherIndex), moved, 1e-4f);
        // The host recorded each level's moves in one gesture.
        for (const int index : {0, 1})
            EXPECT_TRUE(host.isOneGestureWithChanges(index))
                << (index == 0 ? "IN" : "OUT") << ": \"" << host.events[static_cast<size_t>(index)] << "\"";
    }
}

TEST_F(OrvaneEditorTest, CtrlClickOnABandFaderTogglesItsLink)
{
    data().topology.set(true);
    data().centerSide.set(true);
    OrvaneEditor editor(processor);
    ASSERT_EQ(processor.getChannelMode(), 2);
    OnScreen screen(editor);
    auto& mouse = *screen.mouse;

    // Ctrl-click on the side set's LMF fader toggles the LMF link (all bands start linked), and again back.
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    auto& sideFader = named<VUParamSlider>(editor, "S LMF Volume");
    ASSERT_TRUE(sideFader.isVisible());
    const auto centre = sideFader.getBounds().getCentre().toFloat();
    ASSERT_TRUE(processor.linkWatcher->isBandLinked(1));
    mouse.move(centre, ctrl);
    mouse.click(centre, ctrl);
    ASSERT_TRUE(pumpUntil([&] { return !processor.linkWatcher->isBandLinked(1); }));
    EXPECT_FALSE(editor.linkButtons[1]->getToggleState());
    for (int b : {0, 2, 3, 4})
        EXPECT_TRUE(processor.linkWatcher->isBandLinked(b)) << b;
    mouse.click(centre, ctrl);
    ASSERT_TRUE(pumpUntil([&] { return processor.linkWatcher->isBandLinked(1); }));
    EXPECT_TRUE(editor.linkButtons[1]->getToggleState());
}

TEST_F(OrvaneEditorTest, CrossoversShowBetweenEnabledBandsAndPushTheirNeighbours)
{
    prepareEngine();
    data().bandsEnabled.set(BandFlags{true, true, true, false, false});
    data().crossovers.set(CrossoverList{300, 800, 4000, 11000});
    // The engine for the new band set is built off the message thread; wait for it.
    ASSERT_TRUE(pumpUntil([this] {
        const auto& installed = processor.processorInfo->staticParameters;
        return installed.bandEnabled[3] == 0 && installed.crossovers[0] == 300.0f;
    }));
    const auto builtBefore = engines.enginesBuiltSoFar();

    OrvaneEditor editor(processor);
    const bool visible[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(editor.crossoverLabels[i]->isVisible(), visible[i]) << i;
    EXPECT_EQ(editor.crossoverLabels[0]->getText(), "300 Hz");

    typeInto(*editor.crossoverLabels[1], "350");
    EXPECT_EQ(data().crossovers.get(), (CrossoverList{277, 350, 4000, 11000}));
    EXPECT_EQ(editor.crossoverLabels[0]->getText(), "277 Hz");
    EXPECT_EQ(editor.crossoverLabels[1]->getText(), "350 Hz");
    EXPECT_EQ(editor.crossoverLabels[2]->getText(), "4000 Hz");

    typeInto(*editor.crossoverLabels[0], "5000");
    // Crossover 1 is pushed up to a third of an octave above (320 · 2^(1/3) = 403.2).
    EXPECT_EQ(data().crossovers.get(), (CrossoverList{320, 403, 4000, 11000}));
    EXPECT_EQ(editor.crossoverLabels[0]->getText(), "320 Hz");
    EXPECT_EQ(editor.crossoverLabels[1]->getText(), "403 Hz");

    // Each closed typing editor rebuilt the engine at once, and nothing else was built.
    EXPECT_EQ(engines.enginesBuiltSoFar(), builtBefore + 2);
    pumpMessages(100);
    EXPECT_EQ(engines.enginesBuiltSoFar(), builtBefore + 2);
    EXPECT_EQ(processor.processorInfo->staticParameters.crossovers[0], 320.0f);
}

TEST_F(OrvaneEditorTest, ATypedCrossoverWhosePopupStaysRebuildsAtItsOwnEditorsNextWrite)
{
    prepareEngine();
    // Without the processor's timer, only the editors' own synchronous rebuilds build engines.
    processor.releaseResources();
    const auto builtBefore = engines.enginesBuiltSoFar();

    vq::test::RecordingConstructor otherEngines;
    vq::jp::orvane3::OrvaneAudioProcessor other;
    other.setEngineConstructor(otherEngines.function());
    other.setRateAndBufferSizeDetails(48000.0, 512);
    other.prepareToPlay(48000.0, 512);
    other.releaseResources();
    const auto otherBuiltBefore = otherEngines.enginesBuiltSoFar();

    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    OrvaneEditor otherEditor(other);

    // The user types a frequency and then presses on the pop-up beside its slider: the press closes the typing
    // editor (the label holds the input while it edits). The frequency is stored at once; the rebuild waits for
    // a crossover write made with the button up, and the release on the pop-up's panel writes nothing.
    auto& label = *editor.crossoverLabels[1];
    label.showEditor();
    ASSERT_TRUE(label.isPopupShown());
    const auto popupArea = label.popup.getBounds();
    const juce::Point<float> onPanel(static_cast<float>(popupArea.getX() + 20), popupArea.toFloat().getCentreY());
    const auto onSlider = popupArea.getCentre().toFloat();
    screen.mouse->move(onPanel);
    label.getCurrentTextEditor()->setText("1000");
    screen.mouse->press(onPanel);
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_EQ(data().crossovers.get()[1], 1000);
    EXPECT_EQ(label.getText(), "1000 Hz");
    screen.mouse->release(onPanel);
    EXPECT_TRUE(label.isPopupShown());
    EXPECT_EQ(engines.enginesBuiltSoFar(), builtBefore);

    // A crossover write in another instance's editor, with the button up, leaves both engines alone: the waiting
    // rebuild belongs to this editor.
    otherEditor.crossoverLabels[2]->popup.slider.setValue(5000.0);
    otherEditor.setCrossover(2);
    EXPECT_EQ(other.dataProperties.crossovers.get()[2], 5000);
    EXPECT_EQ(otherEngines.enginesBuiltSoFar(), otherBuiltBefore);
    EXPECT_EQ(engines.enginesBuiltSoFar(), builtBefore);
    ASSERT_TRUE(label.isPopupShown());

    // The next crossover write here, the release of a click on the pop-up's slider, rebuilds this engine.
    screen.mouse->click(onSlider);
    const auto stored = data().crossovers.get()[1];
    EXPECT_NE(stored, 1000) << "the click moved the slider";
    EXPECT_EQ(engines.enginesBuiltSoFar(), builtBefore + 1);
    EXPECT_EQ(processor.processorInfo->staticParameters.crossovers[1], static_cast<float>(stored));
    EXPECT_EQ(otherEngines.enginesBuiltSoFar(), otherBuiltBefore);
}

TEST_F(OrvaneEditorTest, BandButtonsWriteTheStateAndTheLastEnabledBandStays)
{
    OrvaneEditor editor(processor);
    auto click = [](juce::Button& button) {
        button.triggerClick();
        vq::test::pumpPending();
    };

    // CONTROLS expands the band controls and collapses them again.
    click(editor.controlsToggle);
    EXPECT_TRUE(data().controlsStretched.get());
    EXPECT_EQ(editor.getHeight(), 667);
    click(editor.controlsToggle);
    EXPECT_FALSE(data().controlsStretched.get());
    EXPECT_EQ(editor.getHeight(), 442);

    click(*editor.bypassButtons[2]);
    EXPECT_EQ(data().bandsEnabled.get(), (BandFlags{true, true, false, true, true}));
    // A crossover shows while its lower band and some band above it are enabled.
    const bool crossoverWithoutMF[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(editor.crossoverLabels[i]->isVisible(), crossoverWithoutMF[i]) << i;
    click(*editor.bypassButtons[3]);
    click(*editor.bypassButtons[4]);
    EXPECT_EQ(data().bandsEnabled.get(), (BandFlags{true, true, false, false, false}));
    const bool crossoverShown[] = {true, false, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(editor.crossoverLabels[i]->isVisible(), crossoverShown[i]) << i;
    // The disabled bands' labels and faders of every set are drawn at half opacity, the others opaque.
    for (auto* child : editor.getChildren())
    {
        const auto name = child->getName();
        if (name.contains(" Volume") || name.contains(" Threshold") || name.contains(" Release Max"))
        {
            const bool disabled = name.contains(" MF ") || name.contains(" HMF ") || name.contains(" HF ");
            EXPECT_NEAR(child->getAlpha(), disabled ? 0.5f : 1.0f, 1.0f / 255.0f) << name;
        }
    }

    // The last enabled band cannot be disabled.
    click(*editor.bypassButtons[1]);
    click(*editor.bypassButtons[0]);
    EXPECT_EQ(data().bandsEnabled.get(), (BandFlags{true, false, false, false, false}));
    EXPECT_TRUE(editor.bypassButtons[0]->getToggleState());

    // Solo writes its band; Alt-click on any solo button clears them all.
    click(*editor.soloButtons[0]);
    click(*editor.soloButtons[3]);
    EXPECT_EQ(data().bandsSoloActive.get(), (BandFlags{true, false, false, true, false}));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    click(*editor.soloButtons[4]);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ(data().bandsSoloActive.get(), BandFlags{});
    for (int b = 0; b < 5; ++b)
        EXPECT_FALSE(editor.soloButtons[b]->getToggleState()) << b;

    // Alt-click on a link button sets all five links to its new state; a plain click while linking is off
    // links the clicked band alone and switches linking on.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    click(*editor.linkButtons[2]);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE(data().bandsLinkedOnOff.get());
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_FALSE(processor.linkWatcher->isBandLinked(b)) << b;
        EXPECT_FALSE(editor.linkButtons[b]->getToggleState()) << b;
    }
    click(*editor.linkButtons[3]);
    EXPECT_TRUE(data().bandsLinkedOnOff.get());
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_EQ(processor.linkWatcher->isBandLinked(b), b == 3) << b;
        EXPECT_EQ(editor.linkButtons[b]->getToggleState(), b == 3) << b;
    }
}

TEST_F(OrvaneEditorTest, ACrossoverValueArrivingWhileItsPopupIsOpenIsDeliveredOnceThePopupHasGone)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    auto& label = *editor.crossoverLabels[2];
    int delivered = 0;
    label.onTextChange = [&delivered] { ++delivered; };

    // Nothing waits: a value arriving while the pop-up is closed is no delivery of the label's.
    juce::Value value(5000);
    label.valueChanged(value);
    EXPECT_FALSE(label.pending);

    label.showEditor();
    ASSERT_TRUE(label.isPopupShown());
    label.valueChanged(value);
    EXPECT_TRUE(label.pending);
    vq::test::pumpPending();
    EXPECT_EQ(delivered, 0) << "delivered while the pop-up was still shown";

    // The pop-up goes (the user clicked elsewhere): the value is delivered once.
    label.hideEditor(true);
    if (auto* parent = label.popup.getParentComponent())
        parent->removeChildComponent(&label.popup);
    ASSERT_FALSE(label.isPopupShown());
    ASSERT_TRUE(pumpUntil([&] { return !label.pending; })) << "the waiting value was never delivered";
    EXPECT_EQ(delivered, 1);
}
