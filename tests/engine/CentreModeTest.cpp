// Centre/side processing through the whole engine: every engine block is one
// centre-extraction block whatever the host sends, and the centre and side
// settings reach only their own channels.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/Constructor.h"

namespace {

using vq::test::Dynamic;
using vq::test::EngineRun;
using vq::test::Static;

std::shared_ptr<vq::orvane::v3::Interface> centreSideEngine(std::int32_t rate, std::int32_t quality)
{
    Static record = vq::test::engineRecord(rate, quality);
    record.topology = 1;
    return vq::orvane::v3::Constructor{}(record);
}

/** Hard, fast compression for one channel group of every band. */
void compress(Dynamic::ChannelSet& set)
{
    set = Dynamic::ChannelSet{0.0f, 1.0f, 1.0f, 20.0f, 20.0f, 10.0f, -40.0f, 0};
}

double rms(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t k = from; k < x.size(); ++k)
        sum += double(x[k]) * x[k];
    return std::sqrt(sum / double(x.size() - from));
}

TEST(CentreMode, OutputIsBitIdenticalForAnyHostBlockSizes)
{
    struct Case
    {
        std::int32_t rate;
        std::int32_t quality;
    };
    for (const Case c : {Case{44100, 0}, Case{48000, 1}, Case{96000, 2}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, quality " + std::to_string(c.quality));
        Dynamic settings = vq::test::neutralSettings();
        for (auto& band : settings.bands)
        {
            compress(band.centre);
            band.side.ratio = 3.0f;
            band.side.thresholdDb = -25.0f;
        }
        settings.channelLink = 0.5f;
        settings.weighting = 0.5f;
        settings.autoGain = 1;
        const std::size_t total = 20000;
        std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 31, 0.8),
                                                 vq::test::whiteNoise<float>(total, 32, 0.8)};
        for (std::size_t k = 0; k < total; ++k)
            input[1][k] = 0.7f * input[0][k] + 0.3f * input[1][k];

        auto fixed = centreSideEngine(c.rate, c.quality);
        auto random = centreSideEngine(c.rate, c.quality);
        ASSERT_NE(fixed, nullptr);
        ASSERT_NE(random, nullptr);
        // No priming reset: the regrouping makes even the first engine block the same in both runs.
        const EngineRun a = vq::test::runEngine(*fixed, input, vq::test::fixedBlocks(total, 512), settings);
        const EngineRun b = vq::test::runEngine(*random, input, vq::test::randomSplits(total, 33, 1, 5000), settings);
        EXPECT_EQ(a.main, b.main);
        EXPECT_EQ(a.bands, b.bands);
    }
}

TEST(CentreMode, CentreAndSideSettingsActOnlyOnTheirOwnChannels)
{
    const std::int32_t rate = 48000;
    const std::size_t total = 24000;
    const std::vector<float> noise = vq::test::whiteNoise<float>(total, 41, 0.5);
    std::vector<float> negated(noise);
    for (float& x : negated)
        x = -x;
    const std::vector<std::vector<float>> pureSide = {noise, negated}; // left = −right: no centre
    const std::vector<std::vector<float>> pureCentre = {noise, noise}; // left = right: no sides

    const auto render = [&](const std::vector<std::vector<float>>& input, const Dynamic& settings) {
        auto engine = centreSideEngine(rate, 1);
        EXPECT_NE(engine, nullptr);
        vq::test::prime(*engine, settings);
        return vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 512), settings).main;
    };
    const Dynamic neutral = vq::test::neutralSettings();
    Dynamic centreOnly = neutral;
    Dynamic sideOnly = neutral;
    Dynamic lrOnly = neutral;
    for (int b = 0; b < 5; ++b)
    {
        compress(centreOnly.bands[b].centre);
        compress(sideOnly.bands[b].side);
        compress(lrOnly.bands[b].lr);
    }

    // Compressing the centre leaves a pure side signal as it was, and the other way round;
    // the left/right set does nothing in this topology (measured: identical samples).
    const auto sideReference = render(pureSide, neutral);
    const auto centreReference = render(pureCentre, neutral);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE(vq::test::allNear(render(pureSide, centreOnly)[c], sideReference[c], 1e-7, 1e-6));
        EXPECT_TRUE(vq::test::allNear(render(pureCentre, sideOnly)[c], centreReference[c], 1e-7, 1e-6));
        EXPECT_TRUE(vq::test::allNear(render(pureSide, lrOnly)[c], sideReference[c], 1e-7, 1e-6));
        EXPECT_TRUE(vq::test::allNear(render(pureCentre, lrOnly)[c], centreReference[c], 1e-7, 1e-6));
    }
    // …while each set does compress its own channel: 10:1 above −40 dB brings −9 dB noise down hard.
    const std::size_t settled = 8192;
    EXPECT_LT(rms(render(pureSide, sideOnly)[0], settled), 0.3 * rms(sideReference[0], settled));
    EXPECT_LT(rms(render(pureCentre, centreOnly)[0], settled), 0.3 * rms(centreReference[0], settled));
}

} // namespace
