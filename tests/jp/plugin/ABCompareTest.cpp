// The A/B comparison: copying, swapping, swapping back and undoing, with the indicator the menu bar shows
// (0 equal, 1 live slot A, 2 live slot B), and what a swap leaves alone.
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"

#include <gtest/gtest.h>

#include <cmath>

using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

namespace {

/** Counts the host's "processor changed" notifications. */
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    // Only whole-processor change notifications are counted; per-parameter changes are ignored by
    // the callback above.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
    int changes = 0;
};

// Members are built in declaration order, so the home is set up before the processor exists and
// torn down after it.
class ABCompareTest : public ::testing::Test
{
protected:
    ScopedHome home;
    OrvaneAudioProcessor processor;
};

} // namespace

TEST_F(ABCompareTest, CopyChangeSwapSwapBackAndUndo)
{
    const juce::String id = "LR LF Threshold";
    HostNotifications host;
    processor.addListener(&host);

    // A copy with no edits leaves the slots equal, so the indicator reads 0 and nothing is pushed
    // onto the undo stack.
    processor.copyABState();
    EXPECT_EQ(processor.abIndicator, 0);
    EXPECT_FALSE(processor.undoManager.canUndo()) << "copying is no undo step";

    // The new transaction keeps the edit apart from the swaps, so undo and redo below step over
    // swaps alone; the flush puts the edit into the tree, where the indicator sees it.
    processor.undoManager.beginNewTransaction();
    setValueOf(processor, id, -25.0f);
    flushParameters(processor);
    EXPECT_EQ(processor.abIndicator, 1);

    struct Step
    {
        const char* what;
        void (*act)(OrvaneAudioProcessor&);
        int indicator;
        float value;
    };
    // The other slot keeps the -40 captured by the copy, so each swap alternates between -40
    // (indicator 2) and -25 (indicator 1), and undo and redo retrace the same pairs.
    const Step steps[] = {
        {"swap", [](OrvaneAudioProcessor& p) { p.swapABState(); }, 2, -40.0f},
        {"swap back", [](OrvaneAudioProcessor& p) { p.swapABState(); }, 1, -25.0f},
        {"undo the swap back", [](OrvaneAudioProcessor& p) { p.undoManager.undo(); }, 2, -40.0f},
        {"undo the swap", [](OrvaneAudioProcessor& p) { p.undoManager.undo(); }, 1, -25.0f},
        {"redo the swap", [](OrvaneAudioProcessor& p) { p.undoManager.redo(); }, 2, -40.0f},
    };
    for (const auto& step : steps)
    {
        // Taking the count before each action requires every swap, undo and redo to notify the
        // host at least once.
        const auto notified = host.changes;
        step.act(processor);
        EXPECT_EQ(processor.abIndicator, step.indicator) << step.what;
        EXPECT_FLOAT_EQ(valueOf(processor, id), step.value) << step.what;
        EXPECT_GT(host.changes, notified) << step.what;
    }
    // The listener is a local that dies before the fixture's processor, so it is detached here.
    processor.removeListener(&host);
}

TEST_F(ABCompareTest, AnEditKeepsTheLiveSlotsLetterUntilTheSlotsAreEqualAgain)
{
    // Edits as the parameter state's timer writes them into the tree; the other slot holds -40 after the copy.
    const juce::String id = "LR LF Threshold";
    processor.copyABState();
    ASSERT_FLOAT_EQ(valueOf(processor, id), -40.0f);
    struct Step
    {
        const char* what;
        float edit; // NaN: swap instead
        int indicator;
    };
    // A NaN edit marks a swap; std::isnan is needed because NaN never compares equal to itself.
    const float swap = std::nanf("");
    // Trace: B ends at -30, so A edited to -30 makes the slots equal (0); once equal, the next
    // edit shows 1 even when B was live, as the last row expects.
    const Step steps[] = {
        {"an edit in A", -25.0f, 1},
        {"swap to B", swap, 2},
        {"an edit in B", -35.0f, 2},
        {"another edit in B", -30.0f, 2},
        {"swap back to A", swap, 1},
        {"an edit in A", -20.0f, 1},
        {"A edited to what B holds", -30.0f, 0},
        {"an edit after the slots were equal", -21.0f, 1},
        {"swap to B", swap, 2},
        {"B edited to what A holds", -21.0f, 0},
        {"an edit after the slots were equal", -22.0f, 1},
    };
    for (const auto& step : steps)
    {
        if (std::isnan(step.edit))
            processor.swapABState();
        else
        {
            setValueOf(processor, id, step.edit);
            flushParameters(processor);
        }
        EXPECT_EQ(processor.abIndicator, step.indicator) << step.what;
    }
}

TEST_F(ABCompareTest, ASwapOfEqualSlotsOnlyResetsTheIndicatorYetIsAnUndoStep)
{
    HostNotifications host;
    processor.addListener(&host);
    processor.copyABState();
    const auto before = blobOf(processor);

    // The swap exchanges identical states, so the blob is unchanged, yet it still records one undo
    // step and sends exactly one host notification.
    processor.swapABState();
    EXPECT_EQ(processor.abIndicator, 0);
    EXPECT_EQ(blobOf(processor), before);
    EXPECT_TRUE(processor.undoManager.canUndo());
    EXPECT_EQ(host.changes, 1);
    processor.removeListener(&host);
}

TEST_F(ABCompareTest, TheNameTheSoftBypassAndTheEditorLayoutStayThroughASwap)
{
    processor.copyABState();
    const auto folder = juce::File(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(processor.savePresetFile(folder.getChildFile("Bright.vqp").getFullPathName(), true));
    processor.softBypass = true;
    processor.dataProperties.controlsStretched.set(true);
    processor.dataProperties.lufsType.set(2);

    // lufsType comes from the other slot (0, captured before it was set to 2), while the preset
    // name, soft bypass and stretched layout stay as they were.
    processor.swapABState();
    EXPECT_EQ(processor.abIndicator, 2);
    EXPECT_EQ(processor.dataProperties.lufsType.get(), 0) << "the other slot's state";
    EXPECT_EQ(processor.presetCurrent.get(), "Bright");
    EXPECT_TRUE(processor.isSoftBypassed());
    EXPECT_TRUE(processor.dataProperties.controlsStretched.get());

    processor.swapABState();
    EXPECT_EQ(processor.dataProperties.lufsType.get(), 2);
    EXPECT_EQ(processor.presetCurrent.get(), "Bright");
    EXPECT_TRUE(processor.isSoftBypassed());
}

TEST_F(ABCompareTest, CopyAndSwapTakeValuesTheParameterTimerHasNotWrittenYet)
{
    const juce::String id = "S HMF Ratio";
    setValueOf(processor, id, 6.0f);
    // The copy must take 6 straight from the parameter, since the tree has not been written yet.
    processor.copyABState(); // no flush before: the tree still holds 3
    setValueOf(processor, id, 2.0f);

    processor.swapABState();
    EXPECT_FLOAT_EQ(valueOf(processor, id), 6.0f);
    processor.swapABState();
    EXPECT_FLOAT_EQ(valueOf(processor, id), 2.0f);
}

TEST_F(ABCompareTest, APresetLoadLeavesTheOtherSlotWithTheStateBeforeTheLoad)
{
    const auto folder = juce::File(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());
    const auto preset = folder.getChildFile("Loud.vqp").getFullPathName();
    setValueOf(processor, "OutputGain", 6.0f);
    ASSERT_TRUE(processor.savePresetFile(preset, false));
    setValueOf(processor, "OutputGain", -6.0f);
    // The copy captures -6 before the load, so swapping after the load brings -6 back while the
    // preset name stays "Loud".
    processor.copyABState();

    ASSERT_TRUE(processor.loadPresetFile(preset));
    EXPECT_FLOAT_EQ(valueOf(processor, "OutputGain"), 6.0f);
    processor.swapABState();
    EXPECT_FLOAT_EQ(valueOf(processor, "OutputGain"), -6.0f);
    EXPECT_EQ(processor.presetCurrent.get(), "Loud");
}
