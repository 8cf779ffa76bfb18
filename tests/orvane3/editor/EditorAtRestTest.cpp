// The editor shows every gesture and every change of the state at once, whether its ticks sleep (nothing can
// change on its own: no audio) or run. A crossover label dragged through a real window, or its pop-up's slider,
// shows each step as the pointer moves and writes the state on release, as one undo step; the arrow keys in its
// typing editor show and store each step; undo and redo, a host thread writing under the message-manager lock
// and a host restore show in the crossover labels before any tick or message of the editor can have run; the
// peak/loudness read-outs follow a change of their state (loudness type, difference mode) without waiting for a
// meter tick.
#include "jp/gui/widgets/ValueTextEditor.h"
#include "orvane3/editor/GainLabel.h"
#include "orvane3/editor/OrvaneEditor.h"
#include "support/MessageLoop.h"
#include "support/gui/EngineControlFixture.h"
#include "support/gui/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

using vq::jp::orvane3::CrossoverList;
using vq::jp::orvane3::GainLabel;
using vq::jp::orvane3::OrvaneEditor;
using vq::test::OnScreen;
using vq::test::pumpPending;
using vq::test::pumpUntil;

namespace {

/** The crossovers' ranges in Hz, from the design's table, and the drag distance for a whole range. */
constexpr std::array<std::array<double, 2>, 4> crossoverRanges{{{50, 320}, {240, 1600}, {800, 8000}, {3000, 16000}}};
constexpr double fullRangePixels = 250.0;

/** A crossover label's text for a frequency: its whole part and " Hz". */
juce::String hertzText(double frequency)
{
    return juce::String(static_cast<long long>(std::trunc(frequency))) + " Hz";
}

class EditorAtRest : public vq::test::EngineControlFixture
{
protected:
    auto& data() { return processor.dataProperties; }
    auto& undo() { return processor.undoManager; }

    /** The four labels' texts. */
    static std::array<juce::String, 4> crossoverTexts(const OrvaneEditor& editor)
    {
        std::array<juce::String, 4> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = editor.crossoverLabels[static_cast<int>(i)]->getText();
        return texts;
    }

    static std::array<juce::String, 4> textsOf(const CrossoverList& crossovers)
    {
        std::array<juce::String, 4> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = hertzText(crossovers[i]);
        return texts;
    }

    /** No timer of the editor runs: its ticks and every crossover label's. */
    static bool isAsleep(const OrvaneEditor& editor)
    {
        if (editor.isTimerRunning())
            return false;
        for (auto* label : editor.crossoverLabels)
            if (label->isTimerRunning())
                return false;
        return true;
    }

    /** Stores the crossovers with an empty undo history, and lets the editor fall asleep if it can. */
    void startFrom(OrvaneEditor& editor, const CrossoverList& crossovers, bool awake)
    {
        data().crossovers.set(crossovers);
        undo().beginNewTransaction();
        undo().clearUndoHistory();
        ASSERT_EQ(data().crossovers.get(), crossovers);
        if (!awake)
            ASSERT_TRUE(pumpUntil([&] { return isAsleep(editor); })) << "the editor never fell asleep";
        else
            ASSERT_TRUE(editor.isTimerRunning()) << "the editor's ticks do not run while audio may";
    }
};

} // namespace

TEST_F(EditorAtRest, ACrossoverDragShowsEveryStepAndIsStoredOnReleaseAsOneUndoStepAsleepOrAwake)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    auto& mouse = *screen.mouse;
    auto& recorder = vq::test::RepaintRecorder::installOn(editor);

    const struct
    {
        const char* what;
        CrossoverList start;
        int index;
        /** Upwards; negative: downwards. Steps of 4 pixels. */
        int pixels;
        /** After the release: the dragged frequency, its neighbours kept a third of an octave away. */
        CrossoverList stored;
    } drags[] = {
        {"LF-LMF 60 pixels up", {160, 800, 4000, 11000}, 0, 60, {224, 800, 4000, 11000}},
        // 400 - 20 · 1360 / 250 = 291.2; LF-LMF goes to 291.2 / 2^(1/3) = 231.1.
        {"LMF-MF 20 pixels down, pushing LF-LMF", {300, 400, 4000, 11000}, 1, -20, {231, 291, 4000, 11000}},
        // 300 + 20 · 270 / 250 = 321.6 stops at the range's end, 320; LMF-MF goes to 320 · 2^(1/3) = 403.2.
        {"LF-LMF 20 pixels up past its range, pushing LMF-MF", {300, 400, 4000, 11000}, 0, 20, {320, 403, 4000, 11000}},
    };

    for (const bool awake : {false, true})
    {
        if (awake)
            prepare();
        for (const auto& drag : drags)
        {
            SCOPED_TRACE(std::string(drag.what) + (awake ? ", editor awake" : ", editor asleep"));
            startFrom(editor, drag.start, awake);
            auto& label = *editor.crossoverLabels[drag.index];
            ASSERT_TRUE(label.isShowing());
            ASSERT_EQ(crossoverTexts(editor), textsOf(drag.start));

            const auto centre = editor.getLocalPoint(&label, label.getLocalBounds().getCentre()).toFloat();
            const auto [low, high] = crossoverRanges[static_cast<size_t>(drag.index)];
            const auto step = drag.pixels > 0 ? 4 : -4;
            mouse.move(centre);
            mouse.press(centre);
            pumpPending();
            for (int moved = step; std::abs(moved) <= std::abs(drag.pixels); moved += step)
            {
                recorder.areas.clear();
                mouse.drag(centre.translated(0.0f, static_cast<float>(-moved)));
                pumpPending();
                // Linear in Hz over the label's range, 250 pixels for all of it.
                const auto expected = juce::jlimit(
                    low, high, drag.start[static_cast<size_t>(drag.index)] + moved * (high - low) / fullRangePixels);
                EXPECT_EQ(label.getText(), hertzText(expected)) << moved << " pixels";
                EXPECT_TRUE(recorder.touches(label.getBounds())) << moved << " pixels: the label was not repainted";
                EXPECT_EQ(data().crossovers.get(), drag.start) << moved << " pixels: stored before the release";
                if (!awake)
                {
                    EXPECT_TRUE(isAsleep(editor)) << moved << " pixels: a timer woke to show the drag";
                }
            }
            mouse.release(centre.translated(0.0f, static_cast<float>(-drag.pixels)));
            EXPECT_EQ(data().crossovers.get(), drag.stored);
            EXPECT_EQ(crossoverTexts(editor), textsOf(drag.stored));

            // The tick after the release closes the undo step; one undo takes the whole drag back at once.
            ASSERT_TRUE(pumpUntil([&] { return undo().getNumActionsInCurrentTransaction() == 0; }));
            if (!awake)
            {
                ASSERT_TRUE(pumpUntil([&] { return isAsleep(editor); })) << "the editor stayed awake";
            }
            ASSERT_TRUE(undo().undo());
            EXPECT_EQ(data().crossovers.get(), drag.start);
            EXPECT_EQ(crossoverTexts(editor), textsOf(drag.start)) << "undo not shown at once";
            EXPECT_FALSE(undo().canUndo()) << "the drag was more than one undo step";
            ASSERT_TRUE(undo().redo());
            EXPECT_EQ(data().crossovers.get(), drag.stored);
            EXPECT_EQ(crossoverTexts(editor), textsOf(drag.stored)) << "redo not shown at once";
        }
    }
    // Everything lands on the processor: the last release rebuilt its engine on the stored frequencies.
    ASSERT_TRUE(pumpUntil([&] { return processor.processorInfo->staticParameters.crossovers[1] == 403.0f; }));
}

TEST_F(EditorAtRest, ACrossoverPopupSliderDragShowsEveryStepInTheLabelAndIsStoredOnRelease)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    auto& mouse = *screen.mouse;
    const CrossoverList start{160, 800, 4000, 11000};
    startFrom(editor, start, false);

    // A click on the label opens its typing editor and, under it, the pop-up with the slider.
    auto& label = *editor.crossoverLabels[0];
    const auto labelCentre = editor.getLocalPoint(&label, label.getLocalBounds().getCentre()).toFloat();
    mouse.move(labelCentre);
    mouse.click(labelCentre);
    pumpPending();
    ASSERT_TRUE(label.isPopupShown());
    auto& slider = label.popup.slider;
    const auto sliderArea = editor.getLocalArea(&slider, slider.getLocalBounds()).toFloat();

    // A press jumps to the pointer; each move right raises the value, and the label shows it at once.
    auto& recorder = vq::test::RepaintRecorder::installOn(editor);
    const juce::Point<float> press(sliderArea.getX() + sliderArea.getWidth() / 4.0f, sliderArea.getCentreY());
    mouse.move(press);
    mouse.press(press);
    pumpPending();
    auto shown = slider.getValue();
    EXPECT_EQ(label.getText(), hertzText(shown));
    for (int step = 1; step <= 5; ++step)
    {
        recorder.areas.clear();
        mouse.drag(press.translated(10.0f * static_cast<float>(step), 0.0f));
        pumpPending();
        EXPECT_GT(slider.getValue(), shown) << "step " << step;
        shown = slider.getValue();
        EXPECT_EQ(label.getText(), hertzText(shown)) << "step " << step;
        EXPECT_TRUE(recorder.touches(label.getBounds())) << "step " << step << ": the label was not repainted";
        EXPECT_EQ(data().crossovers.get(), start) << "step " << step << ": stored before the release";
    }
    mouse.release(press.translated(50.0f, 0.0f));
    EXPECT_EQ(data().crossovers.get()[0], static_cast<int>(shown));
    EXPECT_EQ(label.getText(), hertzText(shown));

    // The pop-up leaves with the mouse; one undo takes the drag back.
    mouse.move({1.0f, 1.0f});
    EXPECT_FALSE(label.isPopupShown());
    ASSERT_TRUE(pumpUntil([&] { return isAsleep(editor); })) << "the editor stayed awake";
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(data().crossovers.get(), start);
    EXPECT_EQ(label.getText(), hertzText(start[0]));
    EXPECT_FALSE(undo().canUndo()) << "the drag was more than one undo step";
}

TEST_F(EditorAtRest, ArrowKeysInACrossoversTypingEditorShowAndStoreEachStepAtOnce)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    startFrom(editor, {160, 800, 4000, 11000}, false);
    auto& label = *editor.crossoverLabels[0];
    label.showEditor();

    const struct
    {
        int key;
        int frequency;
    } steps[] = {{juce::KeyPress::upKey, 161}, {juce::KeyPress::upKey, 162}, {juce::KeyPress::downKey, 161}};
    for (const auto& step : steps)
    {
        auto* typing = dynamic_cast<vq::jp::ValueTextEditor*>(label.getCurrentTextEditor());
        ASSERT_NE(typing, nullptr);
        EXPECT_TRUE(typing->keyPressed(juce::KeyPress(step.key)));
        // The label reopens its editor on the new value; nothing is left for the message loop to show.
        ASSERT_TRUE(label.isBeingEdited());
        EXPECT_EQ(label.getCurrentTextEditor()->getText(), hertzText(step.frequency));
        EXPECT_EQ(data().crossovers.get()[0], step.frequency);
    }
    label.hideEditor(true);
}

TEST_F(EditorAtRest, StateChangesShowInTheCrossoversBeforeAnyTickOrMessage)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    auto& recorder = vq::test::RepaintRecorder::installOn(editor);

    // A host's blob holding crossovers of its own.
    const CrossoverList restored{100, 500, 2000, 9000};
    data().crossovers.set(restored);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);

    const CrossoverList before{160, 800, 4000, 11000};
    const CrossoverList written{200, 1000, 5000, 12000};
    const struct
    {
        const char* what;
        /** Runs the change; returns the labels' texts as they were when the change returned. */
        std::function<std::array<juce::String, 4>()> change;
        CrossoverList shown;
    } changes[] = {
        {"undo and redo on the message thread",
         [&] {
             data().crossovers.set(written);
             undo().beginNewTransaction();
             undo().undo();
             EXPECT_EQ(crossoverTexts(editor), textsOf(before)) << "undo";
             undo().redo();
             return crossoverTexts(editor);
         },
         written},
        {"a host thread writing under the message-manager lock",
         [&] {
             std::array<juce::String, 4> texts;
             vq::test::runOnHostThread([&] {
                 const juce::MessageManagerLock lock;
                 data().crossovers.set(written);
                 texts = crossoverTexts(editor);
             });
             return texts;
         },
         written},
        {"a host restoring its blob on a thread of its own",
         [&] {
             std::array<juce::String, 4> texts;
             vq::test::runOnHostThread([&] {
                 const juce::MessageManagerLock lock;
                 processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
                 texts = crossoverTexts(editor);
             });
             return texts;
         },
         restored},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        startFrom(editor, before, false);
        recorder.areas.clear();
        EXPECT_EQ(change.change(), textsOf(change.shown));
        EXPECT_EQ(data().crossovers.get(), change.shown);
        for (auto* label : editor.crossoverLabels)
            EXPECT_TRUE(recorder.touches(label->getBounds())) << label->getText() << " not repainted";
        // Nothing the change posted puts the labels elsewhere.
        pumpPending();
        EXPECT_EQ(crossoverTexts(editor), textsOf(change.shown));
        EXPECT_EQ(data().crossovers.get(), change.shown);
    }
}

TEST_F(EditorAtRest, TheReadOutsFollowTheirStateWithoutWaitingForAMeterTick)
{
    // The engine's last block before the host stopped: the meters can no longer move, so the ticks sleep.
    prepare();
    auto& block = engines.latest()->meterBlock;
    block.loudness[0] = {-12.0f, -20.0f, -21.0f, -22.0f};
    block.loudness[1] = {-13.0f, -20.5f, -21.5f, -22.5f};
    block.loudness[2] = {-6.0f, -14.0f, -15.0f, -16.0f};
    block.loudness[3] = {-7.0f, -14.5f, -15.5f, -16.5f};
    processOneBlock();
    processor.releaseResources();

    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    ASSERT_TRUE(pumpUntil([&] { return isAsleep(editor); })) << "the editor never fell asleep";
    ASSERT_EQ(editor.outputGainLabel.loudnessLevels[0], -14.0f);
    auto& recorder = vq::test::RepaintRecorder::installOn(editor);

    const struct
    {
        const char* what;
        std::function<void()> change;
        std::array<float, 2> outputPeaks, outputLoudness, inputLoudness;
    } changes[] = {
        {"short-term loudness", [&] { data().lufsType.set(1); }, {-6.0f, -7.0f}, {-15.0f, -15.5f}, {-21.0f, -21.5f}},
        {"difference mode",
         [&] { data().outputMeterLabelsDiffMode.set(true); },
         {6.0f, 6.0f},
         {6.0f, 6.0f},
         {-21.0f, -21.5f}},
        {"integrated loudness, from a host thread",
         [&] {
             vq::test::runOnHostThread([&] {
                 const juce::MessageManagerLock lock;
                 data().lufsType.set(2);
             });
         },
         {6.0f, 6.0f},
         {6.0f, 6.0f},
         {-22.0f, -22.5f}},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        recorder.areas.clear();
        change.change();
        EXPECT_EQ(editor.outputGainLabel.peakLevels, change.outputPeaks);
        EXPECT_EQ(editor.outputGainLabel.loudnessLevels, change.outputLoudness);
        EXPECT_EQ(editor.inputGainLabel.loudnessLevels, change.inputLoudness);
        EXPECT_TRUE(recorder.touches(editor.outputGainLabel.getBounds())) << recorder.describe();
    }
}

TEST_F(EditorAtRest, WithoutAnEngineAReadOutsRefreshKeepsItsValuesAndRepaintsItsUnits)
{
    GainLabel output(processor, processor.dataProperties);
    output.isOutput = true;
    output.setBounds(0, 0, 108, 35);
    output.setVisible(true);
    auto& recorder = vq::test::RepaintRecorder::installOn(output);
    const auto peaks = output.peakLevels;

    output.refresh();
    EXPECT_TRUE(recorder.areas.empty()) << "nothing changed: " << recorder.describe();
    data().outputMeterLabelsDiffMode.set(true);
    output.refresh();
    EXPECT_TRUE(recorder.touches(output.getLocalBounds())) << "the units were not repainted";
    EXPECT_EQ(output.peakLevels, peaks);
}
