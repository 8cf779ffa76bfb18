#pragma once

#include <cstdint>
#include <random>

#include "render/RenderOptions.h"

namespace orvane3::render {

/** Hands out host block lengths: a fixed length, or reproducible random lengths from 1 to 4096. */
class BlockSizer
{
public:
    explicit BlockSizer(const BlockPlan& plan);

    /** The next block length, at most `remaining` (which must be above 0). */
    std::uint32_t next(std::uint64_t remaining);

    static constexpr std::uint32_t longestRandomBlock = 4096;

private:
    BlockPlan plan;
    std::mt19937 generator;
    std::uniform_int_distribution<std::uint32_t> lengths{1, longestRandomBlock};
};

} // namespace orvane3::render
