// Min/max limiting: a Min moved above its Max, or a Max moved below its Min, is written back to the partner's
// value, on any thread; Pro Tools is left alone; stored states arrive as stored, however their pairs lie.
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"

#include "orvane3/state/ParamConfigs.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

using vq::jp::orvane3::MinMaxLimiter;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;
using namespace vq::test;

namespace {

/** The 30 time pairs: set, band and "Attack"/"Release". */
std::vector<std::pair<juce::String, juce::String>> allPairs()
{
    // The pairs come out with the set outermost, then the band, then Attack before Release, so
    // each Min id is the stem plus " Min" and its Max is the same stem plus " Max", for example
    // "LR LF Attack Min" with "LR LF Attack Max".
    std::vector<std::pair<juce::String, juce::String>> pairs;
    for (const auto* set : ParamConfigs::setPrefixes)
        for (const auto* band : ParamConfigs::bandWords)
            for (const auto* time : {" Attack", " Release"})
            {
                const auto stem = juce::String(set) + band + time;
                pairs.emplace_back(stem + " Min", stem + " Max");
            }
    return pairs;
}

/** Every value the host was told, per parameter index. */
struct HostValues : juce::AudioProcessorListener
{
    // Values are appended in the order the host is notified, so a test can ask both whether a
    // value was ever heard and which one was heard last.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        told[index].add(value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // Reading told[index] from a test creates an empty list for an index that was never notified;
    // that is why the drag test asserts the list is not empty before using getLast.
    std::map<int, juce::Array<float>> told;
};

class MinMaxLimiterTest : public ::testing::Test
{
protected:
    ScopedHome home;
    // home is declared before processor, so it is constructed first and destroyed last, and the
    // processor lives wholly inside it.
    OrvaneAudioProcessor processor;
};

} // namespace

TEST_F(MinMaxLimiterTest, TheChangedValueIsHeldAtItsPartnerAndThePartnerNeverMoves)
{
    HostValues host;
    // The listener is added before the loop, so the limiter's own write-backs are recorded along
    // with the test's writes.
    processor.addListener(&host);
    for (const auto& [minId, maxId] : allPairs())
    {
        auto& min = parameter(processor, minId);
        auto& max = parameter(processor, maxId);
        // The Max is raised first so that the Min write of 300 lands below it, whatever the pair
        // held before.
        setValueOf(processor, maxId, 400.0f);
        setValueOf(processor, minId, 300.0f);

        setValueOf(processor, minId, 350.0f); // inside: left alone
        EXPECT_FLOAT_EQ(valueOf(processor, minId), 350.0f) << minId;

        // 600 crosses the Max of 400, so the Min is written back to the Max's normalised value; an
        // exact comparison works because the written value is the partner's own.
        setValueOf(processor, minId, 600.0f);
        EXPECT_EQ(min.getValue(), max.getValue()) << minId;
        EXPECT_FLOAT_EQ(valueOf(processor, maxId), 400.0f) << maxId;
        EXPECT_TRUE(host.told[min.getParameterIndex()].contains(max.getValue()))
            << "the host hears the held value, " << minId;

        // The Min is lowered to 200 first so that the Max write of 100 crosses it; the Max is then
        // held at 200 and the Min stays where it was.
        setValueOf(processor, minId, 200.0f);
        setValueOf(processor, maxId, 100.0f);
        EXPECT_EQ(max.getValue(), min.getValue()) << maxId;
        EXPECT_FLOAT_EQ(valueOf(processor, minId), 200.0f) << minId;
        EXPECT_TRUE(host.told[max.getParameterIndex()].contains(min.getValue())) << maxId;
    }
    // The listener is removed before host, a local, is destroyed while the fixture's processor
    // still exists.
    processor.removeListener(&host);

    // Rows without a partner are never touched: the limiter listens to the Min and Max rows only.
    setValueOf(processor, "LR LF Threshold", -10.0f);
    EXPECT_FLOAT_EQ(valueOf(processor, "LR LF Threshold"), -10.0f);
}

TEST_F(MinMaxLimiterTest, TheHostEndsUpWithTheHeldValueOfAUsersDrag)
{
    HostValues host;
    processor.addListener(&host);
    // The Max stays at its default of 400: the drag passes 380, which is allowed, then 900, which
    // is held at 400.
    drag(processor, "LR MF Release Min", {380.0f, 900.0f});
    // pumpPending runs before the check, so the comparison also covers whatever the message loop
    // still had to deliver.
    vq::test::pumpPending();
    auto& min = parameter(processor, "LR MF Release Min");
    const auto& told = host.told[min.getParameterIndex()];
    ASSERT_FALSE(told.isEmpty());
    // An exact comparison of normalised values: the last notification must be the held 400, not
    // the 900 the drag asked for.
    EXPECT_EQ(told.getLast(), min.getValue()) << "the last value the host heard is not the one the plug-in holds";
    EXPECT_FLOAT_EQ(valueOf(processor, "LR MF Release Min"), 400.0f);
    processor.removeListener(&host);
}

TEST_F(MinMaxLimiterTest, AUsersDragAndAnotherThreadsAutomationAreHeldAlike)
{
    // Band linking is switched off so that the drag moves no other band's Attack Min and only the
    // limiter acts.
    processor.dataProperties.bandsLinkedOnOff.set(false);
    drag(processor, "C HMF Attack Min", {380.0f, 450.0f});
    EXPECT_FLOAT_EQ(valueOf(processor, "C HMF Attack Min"), 400.0f);

    auto& max = parameter(processor, "S LF Release Max");
    // The write comes from a thread of its own with no gesture open: 50 is below the Release Min
    // default of 300, so the Max is held at 300.
    std::thread host([&max] { max.setValueNotifyingHost(max.convertTo0to1(50.0f)); });
    host.join();
    EXPECT_FLOAT_EQ(valueOf(processor, "S LF Release Max"), 300.0f);
}

TEST_F(MinMaxLimiterTest, ALinkedFollowerIsHeldByItsOwnMaxAndComesBack)
{
    setValueOf(processor, "LR LF Attack Min", 100.0f);
    setValueOf(processor, "LR LMF Attack Max", 350.0f);
    processor.linkWatcher->setActiveParameter("LR LF Attack Min");
    auto& dragged = parameter(processor, "LR LF Attack Min");
    dragged.beginChangeGesture();
    // The drag moves by +100. The LMF Min goes from 300 to 400, above its own Max of 350, so it is
    // held at 350. The MF Min goes from 300 to 400, which equals its Max, so it stays at 400.
    dragged.setValueNotifyingHost(dragged.convertTo0to1(200.0f));
    EXPECT_FLOAT_EQ(valueOf(processor, "LR LMF Attack Min"), 350.0f);
    EXPECT_FLOAT_EQ(valueOf(processor, "LR LMF Attack Max"), 350.0f);
    EXPECT_FLOAT_EQ(valueOf(processor, "LR MF Attack Min"), 400.0f);
    dragged.setValueNotifyingHost(dragged.convertTo0to1(100.0f));
    dragged.endChangeGesture();
    // Returning the drag to its start (a change of 0) puts each follower back at its own starting
    // value of 300, not at the value it was held at.
    EXPECT_FLOAT_EQ(valueOf(processor, "LR LMF Attack Min"), 300.0f);
    EXPECT_FLOAT_EQ(valueOf(processor, "LR MF Attack Min"), 300.0f);
}

TEST_F(MinMaxLimiterTest, InProToolsTheLimiterLeavesThePairAlone)
{
    EXPECT_EQ(MinMaxLimiter::runningHost(), MinMaxLimiter::Host::other);

    // A pair out of order, as only a stored state can bring it.
    auto state = processor.getLiveState().createCopy();
    state.getChildWithProperty("id", "LR MF Attack Min").setProperty("value", 600.0f, nullptr);
    state.getChildWithProperty("id", "LR MF Attack Max").setProperty("value", 400.0f, nullptr);
    processor.loadState(state, false, true);
    auto& min = parameter(processor, "LR MF Attack Min");
    ASSERT_FLOAT_EQ(valueOf(processor, "LR MF Attack Min"), 600.0f);

    // A second limiter is fed the same callback directly, with the host forced to proTools, so the
    // Pro Tools path can be tested outside Pro Tools.
    MinMaxLimiter proTools(processor, MinMaxLimiter::Host::proTools);
    proTools.parameterValueChanged(min.getParameterIndex(), min.getValue());
    EXPECT_FLOAT_EQ(valueOf(processor, "LR MF Attack Min"), 600.0f);

    MinMaxLimiter elsewhere(processor, MinMaxLimiter::Host::other);
    elsewhere.parameterValueChanged(min.getParameterIndex(), min.getValue());
    EXPECT_FLOAT_EQ(valueOf(processor, "LR MF Attack Min"), 400.0f);
}

TEST_F(MinMaxLimiterTest, StoredPairsArriveAsStoredWhicheverWayTheyAreInstalled)
{
    const auto folder = juce::File(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());

    // Both pairs move past each other's old values: the Max arrives first (the tree's order) in one direction,
    // and the held value would be wrong in the other.
    struct Pair
    {
        float min, max;
    };
    // Each pair lies wholly beyond the other. For example, with high live and low stored, a stored
    // Max of 200 that arrives before its Min would land below the live Min of 500.
    const Pair low{100.0f, 200.0f}, high{500.0f, 600.0f};
    auto setAll = [](OrvaneAudioProcessor& p, Pair pair) {
        for (const auto& [minId, maxId] : allPairs())
        {
            // Dropping the Min to 5 first keeps either Max above it, so no write in setAll is
            // held.
            setValueOf(p, minId, 5.0f);
            setValueOf(p, maxId, pair.max);
            setValueOf(p, minId, pair.min);
        }
    };
    auto expectAll = [](OrvaneAudioProcessor& p, Pair pair, const char* what) {
        for (const auto& [minId, maxId] : allPairs())
        {
            EXPECT_FLOAT_EQ(valueOf(p, minId), pair.min) << minId << ", " << what;
            EXPECT_FLOAT_EQ(valueOf(p, maxId), pair.max) << maxId << ", " << what;
        }
    };

    using Install = std::function<void(OrvaneAudioProcessor&, Pair stored, Pair live)>;
    const std::pair<const char*, Install> installs[] = {
        {"preset load",
         [&](OrvaneAudioProcessor& p, Pair stored, Pair live) {
             setAll(p, stored);
             ASSERT_TRUE(p.savePresetFile(folder.getChildFile("Stored.vqp").getFullPathName(), false));
             setAll(p, live);
             ASSERT_TRUE(p.loadPresetFile(folder.getChildFile("Stored.vqp").getFullPathName()));
         }},
        {"host restore",
         [&](OrvaneAudioProcessor& p, Pair stored, Pair live) {
             setAll(p, stored);
             juce::MemoryBlock blob;
             p.getStateInformation(blob);
             setAll(p, live);
             p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
         }},
        {"A/B swap",
         [&](OrvaneAudioProcessor& p, Pair stored, Pair live) {
             setAll(p, stored);
             p.copyABState();
             setAll(p, live);
             p.swapABState();
         }},
        {"undo of an A/B swap",
         [&](OrvaneAudioProcessor& p, Pair stored, Pair live) {
             // Here the live pair goes to the other slot and the stored pair is swapped out, so
             // only the undo brings the stored pair back.
             setAll(p, live);
             p.copyABState();
             setAll(p, stored);
             p.swapABState();
             p.undoManager.undo();
         }},
    };
    for (const auto& [what, install] : installs)
        for (const auto& [stored, live] : {std::pair{low, high}, std::pair{high, low}})
        {
            // A fresh instance for each case keeps A/B slots and undo history from one case out of
            // the next.
            OrvaneAudioProcessor instance;
            install(instance, stored, live);
            expectAll(instance, stored, what);
        }

    // The default preset at construction (the instance starts from 300/400 ms).
    for (const auto& stored : {low, high})
    {
        setAll(processor, stored);
        ASSERT_TRUE(processor.savePresetFile(folder.getChildFile("Default Setting.vqp").getFullPathName(), false));
        // fresh is built under the same home, so at construction it loads the file just saved
        // instead of starting from 300/400.
        OrvaneAudioProcessor fresh;
        expectAll(fresh, stored, "default preset");
    }
}
