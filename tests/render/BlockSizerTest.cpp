#include <cstdint>

#include <gtest/gtest.h>

#include "render/BlockSizer.h"

namespace {

using orvane3::render::BlockPlan;
using orvane3::render::BlockSizer;

// The block buffers hold the longest block of the run, which is never longer than the run: a
// block length far beyond a short file costs no more memory than the file.
TEST(BlockSizer, CapacityFollowsTheBlockLengthOnlyAsFarAsTheRun)
{
    struct Case
    {
        bool random;
        std::uint32_t length;
        std::uint64_t total;
        std::size_t capacity;
    };
    const Case cases[] = {
        {false, 512, 10007, 512}, {false, 1048576, 100, 100}, {false, 1048576, 5000000, 1048576},
        {false, 1, 10, 1},        {false, 4096, 0, 1},        {true, 0, 10007, BlockSizer::longestRandomBlock},
        {true, 0, 100, 100},
    };
    for (const Case& c : cases)
    {
        BlockPlan plan;
        plan.random = c.random;
        plan.length = c.length;
        EXPECT_EQ(BlockSizer::capacity(plan, c.total), c.capacity) << c.length << " for " << c.total;
    }
}

// Every length handed out fits the capacity.
TEST(BlockSizer, BlocksNeverExceedTheCapacity)
{
    for (const bool random : {false, true})
    {
        BlockPlan plan;
        plan.random = random;
        plan.length = 3000;
        plan.seed = 9;
        const std::uint64_t total = 20000;
        const std::size_t capacity = BlockSizer::capacity(plan, total);
        BlockSizer sizer(plan);
        std::uint64_t done = 0;
        while (done < total)
        {
            const std::uint32_t n = sizer.next(total - done);
            ASSERT_GE(n, 1u);
            ASSERT_LE(n, capacity);
            done += n;
        }
        EXPECT_EQ(done, total);
    }
}

} // namespace
