#include "EngineHarness.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/FeedbackMgr.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using vq::orvane::v3::Meters;
using vq::test::Dynamic;
using vq::test::EngineRun;

const float negativeInfinity = -std::numeric_limits<float>::infinity();

bool atRest(const Meters::Loudness& l)
{
    return l.peak == negativeInfinity && l.momentary == negativeInfinity && l.short_term == negativeInfinity &&
           l.integrated == negativeInfinity;
}

bool atRest(const Meters::Band& b)
{
    return b.peak == negativeInfinity && b.rms == negativeInfinity && b.largest_gain == 1.0f && b.smallest_gain == 1.0f;
}

bool allAtRest(const Meters& m)
{
    return std::all_of(std::begin(m.loudness), std::end(m.loudness), [](const auto& l) { return atRest(l); }) &&
           std::all_of(std::begin(m.bands), std::end(m.bands), [](const auto& b) { return atRest(b); });
}

// Momentary loudness of one channel by libebur128.
double referenceMomentary(const std::vector<float>& signal, unsigned rate)
{
    ebur128_state* state = ebur128_init(1, rate, EBUR128_MODE_M);
    ebur128_add_frames_float(state, signal.data(), signal.size());
    double loudness = 0.0;
    ebur128_loudness_momentary(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

double decibels(double x)
{
    return 20.0 * std::log10(x);
}

TEST(Metering, MeterBlockOfARunningEngine)
{
    const unsigned rate = 48000;
    for (std::int32_t channels : {1, 2})
    {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        // LF, MF, HMF and HF enabled; quality 0 runs at the host rate.
        auto engine = vq::orvane::v3::Constructor{}(vq::test::engineRecord(rate, 0, channels, 0b11101));
        ASSERT_NE(engine, nullptr);
        Dynamic settings = vq::test::neutralSettings();
        settings.inputGainDb = 6.0f;
        vq::test::prime(*engine, settings);
        const std::size_t block = 480;
        const std::size_t total = 25 * 4800; // whole 100 ms loudness blocks
        std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 31, 0.3)};
        if (channels == 2)
            input.push_back(vq::test::sine<float>(total, 1000.0, rate, 0.2));
        const EngineRun run = vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, block), settings);
        const Meters& m = engine->meters();
        const double gain = std::pow(10.0, 6.0 / 20.0);
        const std::size_t latency = std::size_t(engine->latency());

        for (int c = 0; c < 2; ++c)
        {
            if (c >= channels)
            {
                EXPECT_TRUE(atRest(m.loudness[c]));
                EXPECT_TRUE(atRest(m.loudness[2 + c]));
                continue;
            }
            // The engine's K-weighting (its 1500 Hz shelf and 60 Hz high-pass) reads white noise
            // 0.044 LU below libebur128 and a 1 kHz sine 0.009 LU below (measured).
            const double bound = c == 0 ? 0.06 : 0.015;
            // What the input meters see: the input times the input gain, delayed by the latency.
            const std::vector<float> metered = vq::test::delayed(input[c], latency, gain);
            EXPECT_TRUE(vq::test::isNear(m.loudness[c].momentary, referenceMomentary(metered, rate), bound, 0.0));
            EXPECT_TRUE(
                vq::test::isNear(m.loudness[2 + c].momentary, referenceMomentary(run.main[c], rate), bound, 0.0));
            // Ratio 1 and unity bands: input and output loudness agree.
            EXPECT_TRUE(vq::test::isNear(m.loudness[2 + c].momentary, m.loudness[c].momentary, 0.01, 0.0));
            EXPECT_TRUE(vq::test::isNear(m.loudness[2 + c].integrated, m.loudness[c].integrated, 0.01, 0.0));
            const double peak = *std::max_element(metered.begin(), metered.end(),
                                                  [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            EXPECT_TRUE(vq::test::isNear(m.loudness[c].peak, decibels(std::fabs(peak)), 1e-4, 0.0));
        }

        // Band records: LR of every enabled band; the band signal after its (unity) volume equals the band output.
        for (int band = 0; band < 5; ++band)
        {
            EXPECT_TRUE(atRest(m.bands[3 * band + 1]));
            EXPECT_TRUE(atRest(m.bands[3 * band + 2]));
            const Meters::Band& record = m.bands[3 * band];
            if (band == 1)
            {
                EXPECT_TRUE(atRest(record));
                continue;
            }
            double power = 0.0;
            double peak = 0.0;
            for (int c = 0; c < channels; ++c)
            {
                const auto& out = run.bands[2 * band + c];
                double sum = 0.0;
                for (std::size_t k = total - block; k < total; ++k)
                    sum += double(out[k]) * out[k];
                power += sum / double(block);
                for (float x : out)
                    peak = std::max(peak, std::fabs(double(x)));
            }
            // One channel: its RMS; two: the power mean of both.
            EXPECT_TRUE(vq::test::isNear(record.rms, 10.0 * std::log10(power / channels), 1e-3, 0.0)) << band;
            EXPECT_TRUE(vq::test::isNear(record.peak, decibels(peak), 1e-4, 0.0)) << band;
            EXPECT_EQ(record.largest_gain, 1.0f);
            EXPECT_EQ(record.smallest_gain, 1.0f);
        }
    }
}

// Centre mode meters the side channels (combined) into the S records and the centre into the C records.
TEST(Metering, CentreModeWritesTheCentreAndSideRecords)
{
    vq::test::Static record = vq::test::engineRecord(48000, 0, 2, 0b10111);
    record.topology = 1;
    auto engine = vq::orvane::v3::Constructor{}(record);
    ASSERT_NE(engine, nullptr);
    Dynamic settings = vq::test::neutralSettings();
    settings.bands[2].side.silenced = 1;
    vq::test::prime(*engine, settings);
    const std::size_t total = 8 * 1024;
    std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 36, 0.5),
                                             vq::test::whiteNoise<float>(total, 37, 0.5)};
    for (std::size_t k = 0; k < total; ++k)
        input[1][k] = 0.7f * input[0][k] + 0.3f * input[1][k];
    vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 700), settings);
    const Meters& m = engine->meters();
    for (int band = 0; band < 5; ++band)
    {
        EXPECT_TRUE(atRest(m.bands[3 * band])) << band; // LR
        const bool enabled = band != 3;
        EXPECT_EQ(atRest(m.bands[3 * band + 1]), !enabled) << band;              // C
        EXPECT_EQ(atRest(m.bands[3 * band + 2]), !enabled || band == 2) << band; // S, silenced in MF
    }
    EXPECT_FALSE(atRest(m.loudness[1]));
    EXPECT_FALSE(atRest(m.loudness[3]));
}

TEST(Metering, GainExtremesAndSilencedRecords)
{
    auto engine = vq::orvane::v3::Constructor{}(vq::test::engineRecord(44100, 0, 2));
    ASSERT_NE(engine, nullptr);
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 4.0f, -30.0f);
    settings.bands[4].lr.ratio = 0.8f; // expands above the threshold
    settings.bands[4].lr.thresholdDb = -60.0f;
    settings.bands[2].lr.silenced = 1;
    settings.autoGain = 1; // not part of the reported extremes
    vq::test::prime(*engine, settings);
    const std::size_t total = 8192;
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 32, 0.9),
                                                   vq::test::whiteNoise<float>(total, 33, 0.9)};
    vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 512), settings);
    const Meters& m = engine->meters();
    EXPECT_LT(m.bands[0].smallest_gain, 0.9f);
    EXPECT_LE(m.bands[0].largest_gain, 1.0f);
    EXPECT_GT(m.bands[12].largest_gain, 1.0f);
    EXPECT_TRUE(atRest(m.bands[6])); // silenced
}

// While compressing, the band meters read each band after its volume: with the volume at v the
// band signal is v times the band output (taken before the volume), so peak and RMS move by
// 20·log10(v) while the gain extremes, taken from the gain computer, stay those of an engine whose
// volumes are all 0 dB. Quality 0 keeps the band signal at the host rate. The RMS is that of the
// whole last block, also where the band stage runs it in several pieces.
TEST(Metering, BandMetersReadTheBandAfterItsVolumeWhileCompressing)
{
    for (const std::size_t block : {std::size_t{480}, 2 * vq::orvane::BandState<float>::pieceLength + 100})
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const unsigned rate = 48000;
        const vq::test::Static record = vq::test::engineRecord(rate, 0, 2);
        auto engine = vq::orvane::v3::Constructor{}(record, 2048);
        auto twin = vq::orvane::v3::Constructor{}(record, 2048);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(twin, nullptr);
        Dynamic unity = vq::test::neutralSettings();
        vq::test::setAllBands(unity, 4.0f, -50.0f);
        unity.channelLink = 0.5f;
        Dynamic settings = unity;
        const float volumeDb[5] = {6.0f, -12.0f, 0.0f, -3.5f, 9.0f};
        for (int b = 0; b < 5; ++b)
            settings.bands[b].lr.volumeDb = volumeDb[b];
        vq::test::prime(*engine, settings);
        vq::test::prime(*twin, unity);
        const std::size_t total = 20 * block;
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 38, 0.9),
                                                       vq::test::whiteNoise<float>(total, 39, 0.6)};
        const EngineRun run = vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, block), settings);
        vq::test::runEngine(*twin, input, vq::test::fixedBlocks(total, block), unity);
        const Meters& m = engine->meters();
        for (int band = 0; band < 5; ++band)
        {
            SCOPED_TRACE("band " + std::to_string(band));
            const double volume = std::pow(10.0, volumeDb[band] / 20.0);
            double power = 0.0;
            double peak = 0.0;
            for (int c = 0; c < 2; ++c)
            {
                const auto& out = run.bands[2 * band + c];
                for (std::size_t k = total - block; k < total; ++k)
                    power += volume * volume * double(out[k]) * out[k] / double(block);
                for (float x : out)
                    peak = std::max(peak, volume * std::fabs(double(x)));
            }
            const Meters::Band& shown = m.bands[3 * band];
            EXPECT_TRUE(vq::test::isNear(shown.rms, 10.0 * std::log10(power / 2), 1e-3, 0.0));
            EXPECT_TRUE(vq::test::isNear(shown.peak, decibels(peak), 1e-4, 0.0));
            EXPECT_EQ(shown.largest_gain, twin->meters().bands[3 * band].largest_gain);
            EXPECT_EQ(shown.smallest_gain, twin->meters().bands[3 * band].smallest_gain);
            EXPECT_LT(shown.smallest_gain, 0.9f); // compressing
        }
    }
}

template <typename T>
class MeteringTypes : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MeteringTypes, SampleTypes);

// Before set-up nothing has been measured: a constructed engine publishes the at-rest block.
TYPED_TEST(MeteringTypes, AConstructedEngineShowsMetersAtRest)
{
    const vq::orvane::v3::Processor<TypeParam> engine;
    EXPECT_TRUE(allAtRest(engine.meters()));
    const vq::orvane::v3::FeedbackMgr<TypeParam> feedback;
    EXPECT_TRUE(allAtRest(feedback.meters()));
}

TEST(Metering, AtRestWhileBypassedAndAfterAMeterReset)
{
    auto engine = vq::orvane::v3::Constructor{}(vq::test::engineRecord(48000, 1, 2));
    ASSERT_NE(engine, nullptr);
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 3.0f, -20.0f);
    vq::test::prime(*engine, settings);
    const std::size_t total = 4800;
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 34, 0.5),
                                                   vq::test::whiteNoise<float>(total, 35, 0.5)};
    vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 480), settings);
    EXPECT_FALSE(allAtRest(engine->meters()));

    engine->reset_meters();
    EXPECT_TRUE(allAtRest(engine->meters()));
    vq::test::runEngine(*engine, input, {480}, settings);
    EXPECT_FALSE(allAtRest(engine->meters())); // fresh readings at once
    EXPECT_GT(engine->meters().loudness[0].peak, -20.0f);

    settings.bypass = 1;
    vq::test::runEngine(*engine, input, {480, 480}, settings);
    EXPECT_TRUE(allAtRest(engine->meters()));

    settings.bypass = 0;
    vq::test::runEngine(*engine, input, {480}, settings);
    EXPECT_FALSE(allAtRest(engine->meters()));
}

} // namespace
