#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "vq/fftconvolver/PartitionPlan.h"

namespace {

using vq::fftconvolver::PartitionPlan;
using vq::fftconvolver::PartitionStage;
using vq::fftconvolver::plan_partitions;

bool powerOfTwo(std::size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

std::size_t roundedUpToPowerOfTwo(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// What makes a plan valid for a convolver without delay of its own whose later stages each have a
// partition's time for the work of a partition: the stages tile the filter without gaps, partition
// sizes are growing powers of two, and every stage after the head starts at least two of its
// partitions in, on a multiple of its size. The head never exceeds the call
// (rounded up to a power of two, at least 32 taps) and no partition exceeds 4096 taps.
TEST(PartitionPlan, EveryPlanTilesTheFilterWithoutDelay)
{
    for (const std::size_t length : {1u, 100u, 1025u, 4096u, 5000u, 8192u, 16384u, 32768u})
        for (const std::size_t call : {0u, 1u, 32u, 64u, 100u, 128u, 256u, 512u, 1000u, 1024u, 2048u, 4096u, 8192u})
            for (const std::size_t filters : {1u, 5u})
                for (const bool wide : {false, true})
                {
                    SCOPED_TRACE("taps " + std::to_string(length) + ", calls " + std::to_string(call) + ", filters " +
                                 std::to_string(filters) + (wide ? ", double" : ", float"));
                    const PartitionPlan plan = plan_partitions(length, call, filters, wide);
                    ASSERT_FALSE(plan.stages.empty());
                    const PartitionStage& head = plan.stages.front();
                    EXPECT_EQ(head.offset, 0u);
                    EXPECT_GE(head.size, 32u);
                    EXPECT_LE(head.size, std::max<std::size_t>(32, roundedUpToPowerOfTwo(call)));
                    std::size_t end = 0;
                    for (std::size_t s = 0; s < plan.stages.size(); ++s)
                    {
                        const PartitionStage& stage = plan.stages[s];
                        EXPECT_TRUE(powerOfTwo(stage.size)) << "stage " << s;
                        EXPECT_LE(stage.size, 4096u) << "stage " << s;
                        EXPECT_GE(stage.count, 1u) << "stage " << s;
                        EXPECT_EQ(stage.offset, end) << "stage " << s;
                        if (s > 0)
                        {
                            EXPECT_GT(stage.size, plan.stages[s - 1].size) << "stage " << s;
                            EXPECT_EQ(stage.offset % stage.size, 0u) << "stage " << s;
                            EXPECT_GE(stage.offset, 2 * stage.size) << "stage " << s;
                        }
                        end = stage.offset + stage.count * stage.size;
                    }
                    EXPECT_EQ(plan.covered(), end);
                    EXPECT_GE(end, length);
                    EXPECT_LT(end - length, plan.stages.back().size);
                    EXPECT_EQ(plan.largest(), plan.stages.back().size);
                }
    EXPECT_TRUE(plan_partitions(0, 512, 5, false).stages.empty());
}

// Calls of the host-block sizes the engine meets get a head of the call's length, so no call
// transforms more than twice what it brings; short calls on long filters hand the rest of the
// filter to longer partitions.
TEST(PartitionPlan, HeadFollowsTheCallAndShortCallsGetLongerLaterPartitions)
{
    struct Case
    {
        std::size_t length;
        std::size_t call;
        bool wide;
    };
    for (const Case test : {Case{4096, 64, false}, Case{8192, 128, false}, Case{16384, 256, true}})
    {
        const PartitionPlan plan = plan_partitions(test.length, test.call, 5, test.wide);
        EXPECT_EQ(plan.stages.front().size, test.call) << test.length << " taps";
        EXPECT_GE(plan.stages.size(), 2u) << test.length << " taps";
    }
    for (const Case test : {Case{4096, 512, false}, Case{8192, 1024, false}, Case{16384, 2048, true}})
        EXPECT_EQ(plan_partitions(test.length, test.call, 5, test.wide).stages.front().size, test.call)
            << test.length << " taps";
}

} // namespace
