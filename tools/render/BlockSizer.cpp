/*
 * Hands out the plan's fixed block length, or draws seeded by the plan's seed, so one seed always
 * repeats its sequence of lengths.
 */
#include "render/BlockSizer.h"

#include <algorithm>

namespace orvane3::render {

BlockSizer::BlockSizer(const BlockPlan& plan_) : plan(plan_), generator(plan_.seed) {}

std::uint32_t BlockSizer::next(std::uint64_t remaining)
{
    const std::uint32_t length = plan.random ? lengths(generator) : plan.length;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(length, remaining));
}

std::size_t BlockSizer::capacity(const BlockPlan& plan, std::uint64_t total)
{
    const std::uint64_t longest = plan.random ? longestRandomBlock : plan.length;
    // A fixed 512 over a 100-frame run gives 100; an empty run still gives 1.
    return static_cast<std::size_t>(std::max<std::uint64_t>(std::min(longest, total), 1));
}

} // namespace orvane3::render
