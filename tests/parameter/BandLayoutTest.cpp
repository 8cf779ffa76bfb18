// The band layout every layer reads: names that the editor and the link watcher can tell apart inside
// parameter names, crossovers inside their ranges and spaced by a third of an octave, and band-weighting
// distances that grow with the gap.
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;

TEST(BandLayout, NamesAreDistinctWordsInsideParameterNames)
{
    std::set<std::string> seen;
    for (const char* name : BandLayout::names)
    {
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(std::string(name).find(' '), std::string::npos) << name;
    }
    // Components are found by " NAME "; no band's token may be found in another band's parameter names.
    for (const char* name : BandLayout::names)
        for (const char* other : BandLayout::names)
            if (name != other)
                for (const char* prefix : ChannelGroups::prefixes)
                {
                    const auto parameterName = std::string(prefix) + other + " Attack Min";
                    EXPECT_EQ(parameterName.find(" " + std::string(name) + " "), std::string::npos)
                        << name << " in " << parameterName;
                }
}

TEST(BandLayout, CrossoversLieInsideTheirRangesAThirdOfAnOctaveApart)
{
    EXPECT_EQ(BandLayout::crossoverMinRatio, static_cast<float>(std::cbrt(2.0)));
    for (std::size_t k = 0; k < BandLayout::crossoverCount; ++k)
    {
        const auto& crossover = BandLayout::crossovers[k];
        EXPECT_LT(crossover.lowestHz, crossover.highestHz) << k;
        EXPECT_GE(crossover.defaultHz, crossover.lowestHz) << k;
        EXPECT_LE(crossover.defaultHz, crossover.highestHz) << k;
        if (k > 0)
        {
            const auto& below = BandLayout::crossovers[k - 1];
            EXPECT_GE(static_cast<float>(crossover.defaultHz),
                      static_cast<float>(below.defaultHz) * BandLayout::crossoverMinRatio)
                << k;
            EXPECT_GT(crossover.lowestHz, below.lowestHz) << k;
            EXPECT_GT(crossover.highestHz, below.highestHz) << k;
        }
    }
}

TEST(BandLayout, DistancesGrowWithTheGap)
{
    EXPECT_EQ(BandLayout::distanceByGap[0], 0.0);
    for (std::size_t gap = 1; gap < BandLayout::count; ++gap)
        EXPECT_GT(BandLayout::distanceByGap[gap], BandLayout::distanceByGap[gap - 1]) << gap;
}
