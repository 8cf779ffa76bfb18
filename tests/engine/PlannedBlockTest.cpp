// The engine plans its band split for the longest host block it is told of. Whatever it is told,
// the output is the same to rounding, and processing allocates nothing.
#include "EngineHarness.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"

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
        // Host blocks around each planned length and far from it, the first the same in every run
        // (the band-weighting ramp is not settled by reset).
        std::vector<std::size_t> blocks = {512};
        for (std::size_t length : vq::test::randomSplits(total - 512, 93, 1, 700))
            blocks.push_back(length);

        auto reference = buildFor<T>(record, vq::orvane::v3::Constructor::defaultMaximumBlockSize);
        ASSERT_NE(reference, nullptr);
        vq::test::prime(*reference, settings);
        const EngineRun expected = vq::test::runEngine(*reference, input, blocks, settings);
        for (const std::uint32_t maximumBlock : {0u, 1u, 64u, 4096u})
        {
            SCOPED_TRACE("set up for blocks of " + std::to_string(maximumBlock));
            auto engine = buildFor<T>(record, maximumBlock);
            ASSERT_NE(engine, nullptr);
            vq::test::prime(*engine, settings);
            const EngineRun run = vq::test::runEngine(*engine, input, blocks, settings);
            if (test.topology == 1)
            {
                // Engine blocks of a fixed length: the same plan whatever the host said.
                EXPECT_EQ(run.main, expected.main);
                continue;
            }
            const double tolerance = std::is_same<T, float>::value ? 2e-6 : 1e-12;
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE(vq::test::allNear(run.main[c], expected.main[c], tolerance, 1e-5)) << "main channel " << c;
                EXPECT_TRUE(vq::test::allNear(run.bands[2 + c], expected.bands[2 + c], tolerance, 1e-5))
                    << "LMF channel " << c;
            }
        }
    }
}

TYPED_TEST(PlannedBlockTest, ShortPlannedBlocksAllocateNothingForAnyCall)
{
    using T = TypeParam;
    for (const std::int32_t quality : {0, 1, 2})
    {
        SCOPED_TRACE("quality " + std::to_string(quality));
        auto engine = buildFor<T>(vq::test::engineRecord(48000, quality), 32);
        ASSERT_NE(engine, nullptr);
        Dynamic settings = vq::test::neutralSettings();
        vq::test::setAllBands(settings, 4.0f, -30.0f);
        vq::test::prime(*engine, settings);
        const std::uint32_t n = 5000;
        std::vector<float> left = vq::test::whiteNoise<float>(n, 95);
        std::vector<float> right = vq::test::whiteNoise<float>(n, 96);
        float* io[2] = {left.data(), right.data()};
        const vq::test::AllocationCounter counter;
        for (const std::uint32_t length : {1u, 32u, 33u, 64u, 2048u, n})
        {
            engine->set_dynamic(settings);
            EXPECT_TRUE(engine->process(io, nullptr, length));
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
}

} // namespace
