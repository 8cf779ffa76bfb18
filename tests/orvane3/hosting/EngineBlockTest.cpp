// The engine block: 32 frames per 48 kHz of rate, the 44.1 kHz family counting as the 48 kHz one, made only from
// a rate and never empty (a gatherer of empty blocks would never complete one).
#include "orvane3/hosting/EngineBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

using vq::jp::orvane3::EngineBlock;

static_assert(!std::is_constructible_v<EngineBlock, std::uint32_t>, "only a rate makes an engine block");
static_assert(!std::is_default_constructible_v<EngineBlock>, "an engine block has a length");

TEST(EngineBlock, ThirtyTwoFramesPer48kHzAtEveryRateAndNeverEmpty)
{
    const struct
    {
        double rate;
        std::uint32_t frames;
    } cases[] = {{44100.0, 32},
                 {48000.0, 32},
                 {88200.0, 64},
                 {96000.0, 64},
                 {176400.0, 128},
                 {192000.0, 128},
                 {352800.0, 256},
                 {384000.0, 256},
                 // Rates the engine refuses, or none yet, still give a block.
                 {0.0, 32},
                 {-1.0, 32},
                 {22050.0, 32},
                 {768000.0, 256},
                 {std::numeric_limits<double>::quiet_NaN(), 32},
                 {std::numeric_limits<double>::infinity(), 256}};
    for (const auto& c : cases)
        EXPECT_EQ(EngineBlock::forRate(c.rate).frames(), c.frames) << c.rate << " Hz";
}
