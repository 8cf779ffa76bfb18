// The engine plans its band split, and sizes its buffers, for the longest host block it is told of.
// Whatever it is told, the output of calls no longer than that is the same to rounding (in centre/side
// mode, whose engine blocks have a fixed length and run in pieces of a fixed grid, bit for bit for any
// calls when the pieces are the same), and processing allocates nothing, for longer calls too.
#include "EngineHarness.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using vq::test::Dynamic;
using vq::test::EngineRun;

template <typename T>
class PlannedBlockTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PlannedBlockTest, SampleTypes);

template <typename T>
std::shared_ptr<vq::orvane::v3::Processor<T>> buildFor(const vq::test::Static& record, std::uint32_t maximumBlock)
{
    auto engine = std::make_shared<vq::orvane::v3::Processor<T>>();
    EXPECT_TRUE(engine->initialize(record, maximumBlock));
    return engine;
}

TYPED_TEST(PlannedBlockTest, OutputDoesNotDependOnTheBlockTheEngineIsSetUpFor)
{
    using T = TypeParam;
    struct Case
    {
        std::int32_t rate;
        std::int32_t quality;
        std::int32_t topology;
    };
    for (const Case test :
         {Case{48000, 0, 0}, Case{48000, 1, 0}, Case{44100, 2, 0}, Case{96000, 1, 0}, Case{48000, 2, 1}})
    {
        SCOPED_TRACE("rate " + std::to_string(test.rate) + ", quality " + std::to_string(test.quality) + ", topology " +
                     std::to_string(test.topology));
        vq::test::Static record = vq::test::engineRecord(test.rate, test.quality);
        record.topology = test.topology;
        Dynamic settings = vq::test::neutralSettings();
        vq::test::setAllBands(settings, 4.0f, -30.0f);
        settings.channelLink = 0.5f;
        settings.weighting = 0.5f;
        const std::size_t total = 14000;
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 91),
                                                       vq::test::whiteNoise<float>(total, 92, 0.4)};
        for (const std::uint32_t maximumBlock : {0u, 1u, 64u, 512u, 4096u})
        {
            SCOPED_TRACE("set up for blocks of " + std::to_string(maximumBlock));
            // Host blocks around each planned length and far from it, no longer than promised but for
            // centre/side mode, the first the same in both runs (the band-weighting ramp is not settled
            // by reset, it glides over the first block).
            const std::size_t promised = maximumBlock == 0 ? 2048 : maximumBlock;
            const std::size_t longest = test.topology == 1 ? 700 : std::min<std::size_t>(promised, 700);
            const std::size_t first = std::min<std::size_t>(longest, 512);
            std::vector<std::size_t> blocks = {first};
            for (std::size_t length : vq::test::randomSplits(total - first, 93, 1, longest))
                blocks.push_back(length);

            // The reference takes every call whole, with a band split planned for calls twice as long.
            auto reference = buildFor<T>(record, std::uint32_t(2 * longest));
            ASSERT_NE(reference, nullptr);
            vq::test::prime(*reference, settings);
            const EngineRun expected = vq::test::runEngine(*reference, input, blocks, settings);
            auto engine = buildFor<T>(record, maximumBlock);
            ASSERT_NE(engine, nullptr);
            vq::test::prime(*engine, settings);
            const EngineRun run = vq::test::runEngine(*engine, input, blocks, settings);
            if (test.topology == 1 && engine->piece_length() == reference->piece_length())
            {
                // Engine blocks of a fixed length run in the same pieces: the same plan whatever the host said.
                EXPECT_EQ(run.main, expected.main);
                EXPECT_EQ(run.bands, expected.bands);
                continue;
            }
            const vq::test::Tolerance tolerance = vq::test::engineSampleTolerance<T>();
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE(vq::test::allNear(run.main[c], expected.main[c], tolerance)) << "main channel " << c;
                EXPECT_TRUE(vq::test::allNear(run.bands[2 + c], expected.bands[2 + c], tolerance))
                    << "LMF channel " << c;
            }
        }
    }
}

// Set up for blocks of 32 samples, calls up to 5000 samples long (cut into chunks of 32 inside) allocate
// nothing, in either topology, with the band outputs asked for or not.
TYPED_TEST(PlannedBlockTest, ShortPlannedBlocksAllocateNothingForAnyCall)
{
    using T = TypeParam;
    for (const std::int32_t quality : {0, 1, 2})
        for (const std::int32_t topology : {0, 1})
        {
            SCOPED_TRACE("quality " + std::to_string(quality) + ", topology " + std::to_string(topology));
            vq::test::Static record = vq::test::engineRecord(48000, quality);
            record.topology = topology;
            auto engine = buildFor<T>(record, 32);
            ASSERT_NE(engine, nullptr);
            Dynamic settings = vq::test::neutralSettings();
            vq::test::setAllBands(settings, 4.0f, -30.0f);
            vq::test::prime(*engine, settings);
            const std::uint32_t n = 5000;
            std::vector<float> left = vq::test::whiteNoise<float>(n, 95);
            std::vector<float> right = vq::test::whiteNoise<float>(n, 96);
            std::vector<std::vector<float>> bands(vq::test::bandChannels, std::vector<float>(n, 0.0f));
            float* io[2] = {left.data(), right.data()};
            float* bandOutputs[vq::test::bandChannels];
            for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
                bandOutputs[i] = bands[i].data();
            float* const* const bandChoices[2] = {nullptr, bandOutputs};
            const vq::test::AllocationCounter counter;
            for (const std::uint32_t length : {1u, 32u, 33u, 64u, 2048u, n})
                for (float* const* outputs : bandChoices)
                {
                    engine->set_dynamic(settings);
                    EXPECT_TRUE(engine->process(io, outputs, length));
                }
            EXPECT_EQ(counter.allocations(), 0u);
        }
}

} // namespace
