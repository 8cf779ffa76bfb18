// Band linking: a drag on a linked band moves the same control of every other linked band by the same amount in
// the control's own units; followers wait at their range ends; only the user's gestures propagate; centre and side
// move together only in centre/side processing with their link on.
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"

#include "orvane3/state/ParamConfigs.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <thread>
#include <vector>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;
using namespace vq::test;

namespace {

constexpr int lr = 0, centre = 1, side = 2;

juce::String idOf(int set, int band, const char* suffix)
{
    return juce::String(ParamConfigs::setPrefixes[set]) + ParamConfigs::bandWords[band] + suffix;
}

/** Tolerance of a value that went through the parameter's interval grid in single precision. */
void expectValue(float actual, float expected, const juce::String& what)
{
    EXPECT_NEAR(actual, expected, 1.0e-3f + 1.0e-5f * std::abs(expected)) << what;
}

/** Every parameter's normalised value. */
std::vector<float> snapshot(OrvaneAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

/** The identifiers of the parameters whose value differs from the snapshot. */
juce::StringArray changedSince(OrvaneAudioProcessor& processor, const std::vector<float>& before)
{
    juce::StringArray changed;
    for (int i = 0; i < processor.getParameters().size(); ++i)
        if (processor.getParameters()[i]->getValue() != before[static_cast<size_t>(i)])
            changed.add(processor.getParameters()[i]->getName(100));
    return changed;
}

juce::StringArray ids(std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (const auto& id : list)
        result.add(id);
    result.sort(false);
    return result;
}

juce::StringArray sorted(juce::StringArray list)
{
    list.sort(false);
    return list;
}

/** Records the gestures the processor reports to the host, by parameter index. */
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { begun.add(index); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ended.add(index); }
    juce::Array<int> begun, ended;
};

class LinkWatcherTest : public ::testing::Test
{
protected:
    int indexOf(const juce::String& id) { return parameter(processor, id).getParameterIndex(); }

    ScopedHome home;
    OrvaneAudioProcessor processor;
};

} // namespace

TEST_F(LinkWatcherTest, ADragMovesEveryLinkedBandByTheSameAmountInTheControlsUnits)
{
    // Ranges of every kind: linear (threshold), skewed (ratio, attack, release) and breakpoints (volume).
    struct Case
    {
        const char* suffix;
        std::array<float, 5> start;
        std::vector<float> dragTo;
    };
    const Case cases[] = {{" Threshold", {-40.0f, -50.0f, -35.0f, -20.0f, -45.0f}, {-38.0f, -34.0f, -30.0f}},
                          {" Ratio", {3.0f, 2.0f, 4.0f, 1.5f, 6.0f}, {3.5f, 4.2f, 5.0f}},
                          {" Attack Min", {100.0f, 50.0f, 200.0f, 20.0f, 150.0f}, {120.0f, 150.0f}},
                          {" Release Max", {400.0f, 300.0f, 1000.0f, 600.0f, 800.0f}, {550.0f, 700.0f}},
                          {" Volume", {0.0f, -6.0f, 3.0f, -12.0f, -20.0f}, {1.5f, 4.5f}}};
    for (const auto& c : cases)
    {
        for (int band = 0; band < 5; ++band)
            setValueOf(processor, idOf(lr, band, c.suffix), c.start[static_cast<size_t>(band)]);
        const auto before = snapshot(processor);

        processor.linkWatcher->setActiveParameter(idOf(lr, 0, c.suffix));
        auto& dragged = parameter(processor, idOf(lr, 0, c.suffix));
        dragged.beginChangeGesture();
        for (auto value : c.dragTo)
        {
            dragged.setValueNotifyingHost(dragged.convertTo0to1(value));
            const auto delta = value - c.start[0];
            for (int band = 1; band < 5; ++band)
                expectValue(valueOf(processor, idOf(lr, band, c.suffix)), c.start[static_cast<size_t>(band)] + delta,
                            idOf(lr, band, c.suffix) + " at " + juce::String(value));
        }
        dragged.endChangeGesture();

        juce::StringArray expected;
        for (int band = 0; band < 5; ++band)
            expected.add(idOf(lr, band, c.suffix));
        EXPECT_EQ(sorted(changedSince(processor, before)), sorted(expected)) << c.suffix;
        processor.linkWatcher->endFollowerGestures();
    }
}

TEST_F(LinkWatcherTest, OnlyLinkedBandsFollowAndOnlyFromALinkedBand)
{
    processor.linkWatcher->setBandLinked(1, false);
    EXPECT_EQ(processor.dataTree["bands_linked"].toString(), "1;0;1;1;1");
    const std::array<bool, 5> linked{true, false, true, true, true};
    for (int band = 0; band < 5; ++band)
        EXPECT_EQ(processor.linkWatcher->isBandLinked(band), linked[static_cast<size_t>(band)]) << band;
    EXPECT_TRUE(processor.linkWatcher->isNameInLinkedBand("C HMF Ratio"));
    EXPECT_FALSE(processor.linkWatcher->isNameInLinkedBand("S LMF Ratio"));
    EXPECT_FALSE(processor.linkWatcher->isNameInLinkedBand("Detection"));

    auto before = snapshot(processor);
    drag(processor, "LR LF Threshold", {-35.0f});
    EXPECT_EQ(sorted(changedSince(processor, before)),
              ids({"LR LF Threshold", "LR MF Threshold", "LR HMF Threshold", "LR HF Threshold"}));
    expectValue(valueOf(processor, "LR HF Threshold"), -35.0f, "LR HF Threshold");

    // Hovering the unlinked band keeps the LF threshold active, so dragging LMF moves nothing else.
    before = snapshot(processor);
    drag(processor, "LR LMF Threshold", {-20.0f});
    EXPECT_EQ(changedSince(processor, before), ids({"LR LMF Threshold"}));

    // Linking is an undoable change of the state.
    processor.undoManager.beginNewTransaction();
    processor.linkWatcher->setBandLinked(1, true);
    EXPECT_TRUE(processor.linkWatcher->isBandLinked(1));
    processor.undoManager.undo();
    EXPECT_FALSE(processor.linkWatcher->isBandLinked(1));
}

TEST_F(LinkWatcherTest, CentreAndSideMoveTogetherOnlyWithTopologyAndTheirLinkBothSet)
{
    struct Case
    {
        bool topology, centreSideLink, bandsLinked, sideFollows;
    };
    const Case cases[] = {{false, false, true, false},
                          {false, true, true, false},
                          {true, false, true, false},
                          {true, true, true, true},
                          // Linking switched off: only the other set's same band follows.
                          {true, true, false, true},
                          {false, true, false, false}};
    for (const auto& c : cases)
    {
        OrvaneAudioProcessor instance;
        instance.dataProperties.topology.set(c.topology);
        instance.dataProperties.centerSideLink.set(c.centreSideLink);
        instance.dataProperties.bandsLinkedOnOff.set(c.bandsLinked);
        for (int set = 0; set < 3; ++set)
            for (int band = 0; band < 5; ++band)
                setValueOf(instance, idOf(set, band, " Attack Min"), 100.0f);
        const auto before = snapshot(instance);

        drag(instance, "C MF Attack Min", {150.0f});

        juce::StringArray expected;
        for (int band = 0; band < 5; ++band)
        {
            if (band == 2 || c.bandsLinked)
                expected.add(idOf(centre, band, " Attack Min"));
            if (c.sideFollows && (band == 2 || c.bandsLinked))
                expected.add(idOf(side, band, " Attack Min"));
        }
        const auto what = juce::String("topology ") + (c.topology ? "1" : "0") + ", link " +
                          (c.centreSideLink ? "1" : "0") + ", bands linked " + (c.bandsLinked ? "1" : "0");
        EXPECT_EQ(sorted(changedSince(instance, before)), sorted(expected)) << what;
        for (const auto& id : expected)
            expectValue(valueOf(instance, id), 150.0f, id + ", " + what);
    }
}

TEST_F(LinkWatcherTest, AFollowerWaitsAtItsRangeEndAndComesBack)
{
    setValueOf(processor, "LR HF Threshold", -5.0f);
    processor.linkWatcher->setActiveParameter("LR LF Threshold");
    auto& dragged = parameter(processor, "LR LF Threshold");
    dragged.beginChangeGesture();
    // The dragged threshold from -40 dB; the HF threshold 5 dB below the top of its range (0 dB).
    const std::pair<float, float> path[] = {{-36.0f, -1.0f}, {-32.0f, 0.0f},  {-34.0f, 0.0f},  {-36.0f, -1.0f},
                                            {-38.0f, -3.0f}, {-40.0f, -5.0f}, {-45.0f, -10.0f}};
    for (const auto& [value, follower] : path)
    {
        dragged.setValueNotifyingHost(dragged.convertTo0to1(value));
        expectValue(valueOf(processor, "LR HF Threshold"), follower, "dragged to " + juce::String(value));
    }
    dragged.endChangeGesture();

    // The bottom end the same way: LMF 3 dB above -60 dB.
    setValueOf(processor, "LR MF Threshold", -40.0f);
    setValueOf(processor, "LR LMF Threshold", -57.0f);
    drag(processor, "LR MF Threshold", {-45.0f, -50.0f, -40.0f});
    expectValue(valueOf(processor, "LR LMF Threshold"), -57.0f, "back where it started");
}

TEST_F(LinkWatcherTest, OnlyChangesInsideTheUsersGestureOnTheMessageThreadPropagate)
{
    processor.linkWatcher->setActiveParameter("LR LF Ratio");
    auto& ratio = parameter(processor, "LR LF Ratio");

    // No gesture: automation or a host's generic editor.
    auto before = snapshot(processor);
    ratio.setValueNotifyingHost(ratio.convertTo0to1(5.0f));
    EXPECT_EQ(changedSince(processor, before), ids({"LR LF Ratio"}));

    // After the gesture has ended.
    drag(processor, "LR LF Ratio", {6.0f});
    before = snapshot(processor);
    ratio.setValueNotifyingHost(ratio.convertTo0to1(7.0f));
    EXPECT_EQ(changedSince(processor, before), ids({"LR LF Ratio"}));

    // Inside the gesture, but from the host's thread (automation read back while the user holds the control).
    ratio.beginChangeGesture();
    before = snapshot(processor);
    std::thread host([&ratio] { ratio.setValueNotifyingHost(ratio.convertTo0to1(9.0f)); });
    host.join();
    EXPECT_EQ(changedSince(processor, before), ids({"LR LF Ratio"}));
    // The same gesture on the message thread does propagate: by the way from the last value that propagated (6).
    ratio.setValueNotifyingHost(ratio.convertTo0to1(10.0f));
    expectValue(valueOf(processor, "LR MF Ratio"), 4.0f + 4.0f, "LR MF Ratio");

    // A preset loaded while the gesture is open arrives as stored.
    const auto folder = juce::File(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());
    OrvaneAudioProcessor other;
    setValueOf(other, "LR LF Ratio", 2.0f);
    ASSERT_TRUE(other.savePresetFile(folder.getChildFile("Two.vqp").getFullPathName(), false));
    ASSERT_TRUE(processor.loadPresetFile(folder.getChildFile("Two.vqp").getFullPathName()));
    expectValue(valueOf(processor, "LR LF Ratio"), 2.0f, "LR LF Ratio");
    for (int band = 1; band < 5; ++band)
        expectValue(valueOf(processor, idOf(lr, band, " Ratio")), 3.0f, idOf(lr, band, " Ratio"));
    ratio.endChangeGesture();
    processor.linkWatcher->setActiveParameter("LR HF Ratio");
}

TEST_F(LinkWatcherTest, TheFollowersGesturesStayOpenUntilTheMouseEntersAnotherLinkedControl)
{
    GestureLog log;
    processor.addListener(&log);
    processor.linkWatcher->setBandLinked(1, false);

    drag(processor, "LR LF Threshold", {-30.0f});
    const juce::Array<int> followers{indexOf("LR MF Threshold"), indexOf("LR HMF Threshold"),
                                     indexOf("LR HF Threshold")};
    auto begun = log.begun;
    begun.sort();
    auto expectedBegun = followers;
    expectedBegun.add(indexOf("LR LF Threshold"));
    expectedBegun.sort();
    EXPECT_EQ(begun, expectedBegun);
    EXPECT_EQ(log.ended, juce::Array<int>{indexOf("LR LF Threshold")});

    // Unlinked band and non-parameter names: nothing ends.
    processor.linkWatcher->setActiveParameter("LR LMF Ratio");
    processor.linkWatcher->setActiveParameter("button a b");
    EXPECT_EQ(log.ended.size(), 1);

    // A gesture the host holds open on another parameter is the host's: the watcher never ends it.
    auto& hostHeld = parameter(processor, "LR LMF Ratio");
    hostHeld.beginChangeGesture();
    processor.linkWatcher->setActiveParameter("LR HF Ratio");
    auto ended = log.ended;
    ended.sort();
    auto expectedEnded = followers;
    expectedEnded.add(indexOf("LR LF Threshold"));
    expectedEnded.sort();
    EXPECT_EQ(ended, expectedEnded);
    hostHeld.endChangeGesture();

    // The editor closing ends them too, once: the mouse will not enter another control.
    log.begun.clear();
    log.ended.clear();
    drag(processor, "LR LF Threshold", {-20.0f});
    processor.linkWatcher->endFollowerGestures();
    processor.linkWatcher->endFollowerGestures();
    ended = log.ended;
    ended.sort();
    EXPECT_EQ(ended, expectedEnded);
    processor.removeListener(&log);
}

TEST_F(LinkWatcherTest, DraggingThePartnerMovesThePartnersOfTheOtherBands)
{
    for (int band = 0; band < 5; ++band)
        setValueOf(processor, idOf(lr, band, " Release Max"), 500.0f + 100.0f * static_cast<float>(band));
    const auto before = snapshot(processor);

    // The mouse is over the Min thumb's control; the user drags the Max thumb of the same two-thumb slider.
    processor.linkWatcher->setActiveParameter("LR LF Release Min");
    auto& max = parameter(processor, "LR LF Release Max");
    max.beginChangeGesture();
    max.setValueNotifyingHost(max.convertTo0to1(800.0f));
    max.endChangeGesture();

    juce::StringArray expected;
    for (int band = 0; band < 5; ++band)
    {
        expected.add(idOf(lr, band, " Release Max"));
        expectValue(valueOf(processor, idOf(lr, band, " Release Max")), 800.0f + 100.0f * static_cast<float>(band),
                    idOf(lr, band, " Release Max"));
    }
    EXPECT_EQ(sorted(changedSince(processor, before)), sorted(expected));
}
