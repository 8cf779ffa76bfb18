#pragma once

#include <cstddef>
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

    /**
     * The longest block this plan hands out for a run of `total` frames: what
     * the block buffers must hold, never more than the run itself (at least 1).
     */
    static std::size_t capacity(const BlockPlan& plan, std::uint64_t total);

    static constexpr std::uint32_t longestRandomBlock = 4096;

private:
    BlockPlan plan;
    std::mt19937 generator;
    std::uniform_int_distribution<std::uint32_t> lengths{1, longestRandomBlock};
};

} // namespace orvane3::render
