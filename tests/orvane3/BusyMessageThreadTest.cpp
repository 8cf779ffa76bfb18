// Host calls from threads of the host's own while the message thread waits for them: a host that restores or
// saves a session, prepares or switches to offline rendering on a worker while its UI thread (which runs the
// plug-in's messages once an editor is attached) waits for that worker. Nothing the plug-in does may wait for
// the message thread without bound: every call returns within a generous deadline, which fails the test
// instead of hanging it, and what the message thread owns lands once it runs again.
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/plugin/RecordingEngine.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::RecordingConstructor;

namespace {

constexpr auto deadline = std::chrono::seconds(30);

/**
 * Runs `work` on a host thread while this, the message thread, waits for it without delivering any message
 * (the host's UI thread waiting for its worker). Fails the test when the work has not finished by the deadline;
 * then delivers messages until it has (ending the process if it never does), so the test can go on.
 */
template <typename Work>
auto whileMessageThreadWaits(Work&& work)
{
    auto done = std::async(std::launch::async, std::forward<Work>(work));
    if (done.wait_for(deadline) != std::future_status::ready)
    {
        ADD_FAILURE() << "the host thread waited for the message thread";
        if (!vq::test::pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 60000))
            std::abort();
    }
    return done.get();
}

/** The processor's state with `change` applied to its tree, as a host's blob. */
template <typename Change>
juce::MemoryBlock stateWith(OrvaneAudioProcessor& processor, Change&& change)
{
    auto tree = processor.getLiveState().createCopy();
    change(tree);
    juce::MemoryOutputStream stream;
    tree.writeToStream(stream);
    return stream.getMemoryBlock();
}

juce::ValueTree treeOf(const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData(blob.getData(), blob.getSize());
}

class BusyMessageThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setEngineConstructor(engines.function());
        processor.setRateAndBufferSizeDetails(48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        ASSERT_NE(processor.processorInfo, nullptr);
        masterQualityBlob = stateWith(processor, [](juce::ValueTree& tree) {
            tree.getChildWithName("Data").setProperty("filter_type", 2, nullptr);
            tree.getChildWithName("Data").setProperty("cross_overs", "150;700;3500;10000", nullptr);
        });
    }

    /** The recording engine's latency at a quality (left/right) and the engine block of 32 frames. */
    static int latencyAt(int quality) { return 100 * (quality + 1) + 32; }

    vq::test::ScopedHome home;
    RecordingConstructor engines;
    OrvaneAudioProcessor processor;
    juce::MemoryBlock masterQualityBlob;
};

} // namespace

TEST_F(BusyMessageThread, AStateRestoredAndSavedOnAWorkerLandsWhenTheMessageThreadRunsAgain)
{
    const auto saved = whileMessageThreadWaits([this] {
        const bool taken =
            processor.installStateBlob(masterQualityBlob.getData(), static_cast<int>(masterQualityBlob.getSize()));
        // A blob the reader refuses is refused at once, and is not handed over.
        const char damaged[] = "not a state";
        const bool refused = !processor.installStateBlob(damaged, sizeof damaged);
        juce::MemoryBlock blob;
        processor.getStateInformation(blob);
        return std::make_tuple(taken, refused, blob);
    });
    EXPECT_TRUE(std::get<0>(saved));
    EXPECT_TRUE(std::get<1>(saved));
    // The host saves what it restored, though the message thread has not installed it yet.
    const auto savedTree = treeOf(std::get<2>(saved));
    EXPECT_EQ(savedTree.getChildWithName("Data")["filter_type"].toString(), "2");
    EXPECT_EQ(savedTree.getChildWithName("Data")["cross_overs"].toString(), "150;700;3500;10000");

    // Once the message thread runs, the state is installed and its engine built.
    ASSERT_TRUE(vq::test::pumpUntil([this] { return processor.processorInfo->staticParameters.quality == 2; }));
    EXPECT_EQ(processor.dataProperties.filterType.get(), 2);
    EXPECT_EQ(processor.processorInfo->staticParameters.crossovers[1], 700.0f);
    EXPECT_EQ(processor.getLatencySamples(), latencyAt(2));
}

TEST_F(BusyMessageThread, ASaveOnAWorkerHasTheLiveStateWithTheParametersCurrentValues)
{
    processor.dataProperties.slopeType.set(false);
    vq::test::pumpMessages(50);
    // Host automation moves a parameter while the message thread waits: the save has the new value.
    auto* gain = processor.parameterState.getParameter("OutputGain");
    const auto blob = whileMessageThreadWaits([gain, this] {
        gain->setValueNotifyingHost(gain->convertTo0to1(-7.5f));
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        return saved;
    });
    const auto tree = treeOf(blob);
    EXPECT_EQ(tree.getChildWithName("Data")["slope_type"].toString(), "0");
    bool found = false;
    for (const auto& child : tree)
        if (child["id"].toString() == "OutputGain")
        {
            found = true;
            EXPECT_FLOAT_EQ(static_cast<float>(child["value"]), -7.5f);
        }
    EXPECT_TRUE(found);
}

TEST_F(BusyMessageThread, PrepareOfflineSwitchAndRestoreWhileAnEngineRebuildIsSettling)
{
    // A static change whose build the timer has started and which has not finished: the rebuild is settling.
    engines.holdBuilds = true;
    processor.dataProperties.filterType.set(0);
    ASSERT_TRUE(vq::test::pumpUntil([this] { return engines.requestsSoFar().back().quality == 0; }));

    // The host prepares for another rate, switches to offline rendering and restores a state, all on a worker
    // while its UI thread waits for it.
    whileMessageThreadWaits([this] {
        processor.setRateAndBufferSizeDetails(96000.0, 512);
        processor.prepareToPlay(96000.0, 512);
        processor.setNonRealtime(true);
        processor.setStateInformation(masterQualityBlob.getData(), static_cast<int>(masterQualityBlob.getSize()));
        engines.holdBuilds = false;
        return true;
    });

    // Once the message thread runs again, the engine for everything the host asked for is installed.
    ASSERT_TRUE(vq::test::pumpUntil([this] {
        const auto& installed = processor.processorInfo->staticParameters;
        return installed.sampleRate == 96000 && installed.quality == 2 && installed.crossovers[1] == 700.0f;
    })) << "installed: rate "
        << processor.processorInfo->staticParameters.sampleRate << ", quality "
        << processor.processorInfo->staticParameters.quality;
    EXPECT_EQ(processor.processorInfo->staticParameters, processor.gatherStaticParameters());
    processor.setNonRealtime(false);
}
