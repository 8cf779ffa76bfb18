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

// A centre-mode block runs in pieces over the calls that play it out, but it takes the settings in
// force when it begins (when the regrouping completes it): new settings before every short call give
// the output of calls of whole blocks that each bring the settings its block began with.
TEST(CentreMode, ABlockTakesTheSettingsInForceWhenItBegins)
{
    const std::size_t block = vq::test::centreBlock(48000);
    const std::size_t call = 32;
    const std::size_t blocks = 12;
    const std::size_t total = blocks * block;
    std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 41, 0.8),
                                             vq::test::whiteNoise<float>(total, 42, 0.8)};
    // A different record before every short call.
    const auto settingsOf = [](std::size_t k) {
        Dynamic d = vq::test::neutralSettings();
        const float phase = float(k % 37) / 37.0f;
        d.inputGainDb = -6.0f * phase;
        d.outputGainDb = 3.0f * phase;
        d.detection = phase;
        d.channelLink = 1.0f - phase;
        for (auto& band : d.bands)
        {
            compress(band.centre);
            band.centre.thresholdDb = -40.0f + 20.0f * phase;
            band.side.ratio = 2.0f + phase;
            band.side.thresholdDb = -30.0f;
            band.side.volumeDb = -4.0f * phase;
        }
        return d;
    };
    Static record = vq::test::engineRecord(48000, 1);
    record.topology = 1;
    auto shortCalls = vq::orvane::v3::Constructor{}(record, std::uint32_t(call));
    auto wholeBlocks = vq::orvane::v3::Constructor{}(record, std::uint32_t(call));
    ASSERT_NE(shortCalls, nullptr);
    ASSERT_NE(wholeBlocks, nullptr);
    vq::test::prime(*shortCalls, settingsOf(0));
    vq::test::prime(*wholeBlocks, settingsOf(0));

    EngineRun a{input, std::vector<std::vector<float>>(vq::test::bandChannels, std::vector<float>(total, 0.0f))};
    EngineRun b = a;
    const auto feed = [](vq::orvane::v3::Interface& engine, EngineRun& run, std::size_t offset, std::size_t length,
                         const Dynamic& settings) {
        float* io[2] = {run.main[0].data() + offset, run.main[1].data() + offset};
        float* bandOutputs[vq::test::bandChannels];
        for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
            bandOutputs[i] = run.bands[i].data() + offset;
        ASSERT_TRUE(engine.set_dynamic(settings));
        ASSERT_TRUE(engine.process(io, bandOutputs, static_cast<std::uint32_t>(length)));
    };
    for (std::size_t k = 0; k < total / call; ++k)
        feed(*shortCalls, a, k * call, call, settingsOf(k));
    // The block completed by a whole call took the record of the short call that completed it.
    for (std::size_t j = 0; j < blocks; ++j)
        feed(*wholeBlocks, b, j * block, block, settingsOf((j + 1) * (block / call) - 1));
    EXPECT_EQ(a.main, b.main);
    EXPECT_EQ(a.bands, b.bands);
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
