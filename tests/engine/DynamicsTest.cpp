#include "EngineHarness.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using vq::test::buildTyped;
using vq::test::Dynamic;
using vq::test::EngineRun;

template <typename T>
class DynamicsTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DynamicsTest, SampleTypes);

// One band at quality 0: the band filter is a unit impulse and nothing is delayed, so the
// output is the input times the band's gain.
template <typename T>
std::shared_ptr<vq::orvane::v3::Processor<T>> transparentEngine(std::int32_t channels = 1, std::int32_t rate = 44100)
{
    auto engine = buildTyped<T>(vq::test::engineRecord(rate, 0, channels, 0b00001));
    EXPECT_EQ(engine->latency(), 0);
    return engine;
}

Dynamic fixedTimes(float ratio, float thresholdDb, float attackMs, float releaseMs)
{
    Dynamic d = vq::test::neutralSettings();
    vq::test::setAllBands(d, ratio, thresholdDb);
    for (auto& band : d.bands)
        for (auto* set : {&band.lr, &band.centre, &band.side})
        {
            set->attackMinMs = set->attackMaxMs = attackMs;
            set->releaseMinMs = set->releaseMaxMs = releaseMs;
        }
    return d;
}

template <typename T>
double sampleTolerance()
{
    return std::is_same<T, float>::value ? 2e-6 : 1e-12;
}

TYPED_TEST(DynamicsTest, SettledGainFollowsTheStaticCurve)
{
    using T = TypeParam;
    const double thresholdDb = -20.0;
    const double threshold = std::pow(10.0, thresholdDb / 20.0);
    for (float ratio : {0.8f, 1.0f, 2.0f, 4.0f, 20.0f})
        for (double level : {0.02, 0.0999, 0.1001, 0.3, 0.9})
        {
            SCOPED_TRACE("ratio " + std::to_string(ratio) + ", level " + std::to_string(level));
            auto engine = transparentEngine<T>();
            const Dynamic settings = fixedTimes(ratio, float(thresholdDb), 1.0f, 20.0f);
            vq::test::prime(*engine, settings);
            std::vector<std::vector<float>> input(1, std::vector<float>(22050, float(level)));
            const EngineRun run = vq::test::runEngine(*engine, input, vq::test::fixedBlocks(22050, 1000), settings);
            const double x = double(float(level));
            const double gain = x > threshold ? std::pow(x / threshold, 1.0 / ratio - 1.0) : 1.0;
            EXPECT_TRUE(vq::test::isNear(run.main[0].back(), x * gain, 1e-7, 2e-5));
        }
}

// The envelope covers 99 % of a step in the configured time: read it sample by sample.
TYPED_TEST(DynamicsTest, EnvelopeCovers99PercentOfAStepInTheConfiguredTime)
{
    using T = TypeParam;
    const std::int32_t rate = 44100;
    struct Case
    {
        float attackMs;
        float releaseMs;
    };
    for (const Case c : {Case{0.5f, 0.8f}, Case{2.0f, 30.0f}, Case{10.0f, 100.0f}})
    {
        SCOPED_TRACE("attack " + std::to_string(c.attackMs) + " ms, release " + std::to_string(c.releaseMs) + " ms");
        auto engine = transparentEngine<T>(1, rate);
        const Dynamic settings = fixedTimes(2.0f, -60.0f, c.attackMs, c.releaseMs);
        vq::test::prime(*engine, settings);
        const double high = 0.8;
        const double low = 0.1;
        // After n steps of a one-pole whose time is s samples, 0.01^(n/s) of the step remains.
        const double attackSpan = double(c.attackMs) * 1e-3 * rate;
        const double releaseSpan = double(c.releaseMs) * 1e-3 * rate;
        const std::size_t attackSamples = std::size_t(std::lround(attackSpan));
        const std::size_t releaseSamples = std::size_t(std::lround(releaseSpan));
        std::vector<double> envelope;
        auto feed = [&](double value, std::size_t count) {
            for (std::size_t k = 0; k < count; ++k)
            {
                float x = float(value);
                float* io[2] = {&x, nullptr};
                engine->set_dynamic(settings);
                ASSERT_TRUE(engine->process(io, nullptr, 1));
                envelope.push_back(double(engine->bandStates[0].detectors[0].envelope));
            }
        };
        feed(high, 4 * attackSamples + 10);
        const double attackReached = envelope[attackSamples - 1] / double(float(high));
        EXPECT_TRUE(
            vq::test::isNear(attackReached, 1.0 - std::pow(0.01, double(attackSamples) / attackSpan), 5e-5, 0.0));
        EXPECT_LT(envelope[attackSamples / 2] / double(float(high)), 0.99);
        envelope.clear();
        feed(low, 2 * releaseSamples);
        const double remaining =
            (envelope[releaseSamples - 1] - double(float(low))) / (double(float(high)) - double(float(low)));
        EXPECT_TRUE(vq::test::isNear(remaining, std::pow(0.01, double(releaseSamples) / releaseSpan), 5e-5, 0.0));
    }
}

// Effective one-pole time in ms of an envelope step from `before` to `after` towards x.
double effectiveTimeMs(double before, double after, double x, double rate)
{
    const double g = (after - x) / (before - x);
    return std::log(0.01) / std::log(g) / rate * 1000.0;
}

// The attack and release times move between their maxima (controls 0: smooth material, such as a
// sine) and their minima (controls 1: peaky material, such as an impulse train).
TYPED_TEST(DynamicsTest, TimesFollowTheCrestFactor)
{
    using T = TypeParam;
    const double rate = 44100;
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 2.0f, -60.0f);
    for (auto& band : settings.bands)
        band.lr = Dynamic::ChannelSet{0.0f, 1.0f, 20.0f, 5.0f, 100.0f, 2.0f, -60.0f, 0};
    settings.detection = 0.0f;

    struct Case
    {
        std::string name;
        std::vector<float> signal;
        double attackMs;
        double releaseMs;
    };
    const std::size_t length = 44100;
    std::vector<float> impulses(length, 0.0f);
    for (std::size_t k = 0; k < length; k += 441)
        impulses[k] = 0.9f;
    const std::vector<Case> cases = {
        {"sine", vq::test::sine<float>(length, 97.0, rate, 0.5), 20.0, 100.0},
        {"impulse train", impulses, 1.0, 5.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = transparentEngine<T>();
        vq::test::prime(*engine, settings);
        // Settle the crest analysis and its 3 Hz smoothing, then watch sample by sample.
        std::vector<std::vector<float>> input(1, std::vector<float>(c.signal.begin(), c.signal.end() - 1000));
        vq::test::runEngine(*engine, input, vq::test::fixedBlocks(input[0].size(), 1024), settings);
        double attack = 0.0;
        double release = 0.0;
        for (std::size_t k = length - 1000; k < length; ++k)
        {
            float x = c.signal[k];
            float* io[2] = {&x, nullptr};
            const double before = double(engine->bandStates[0].detectors[0].envelope);
            engine->set_dynamic(settings);
            ASSERT_TRUE(engine->process(io, nullptr, 1));
            const double after = double(engine->bandStates[0].detectors[0].envelope);
            const double magnitude = std::fabs(double(c.signal[k]));
            if (std::fabs(before - magnitude) < 1e-3)
                continue; // too close to tell the coefficient
            const double time = effectiveTimeMs(before, after, magnitude, rate);
            (magnitude > before ? attack : release) = time;
        }
        EXPECT_TRUE(vq::test::isNear(attack, c.attackMs, 0.0, 0.02));
        EXPECT_TRUE(vq::test::isNear(release, c.releaseMs, 0.0, 0.02));
    }
}

double makeupReference(double thresholdDb, double ratio)
{
    const double pi = 3.141592653589793;
    const double theta = std::pow(10.0, thresholdDb / 20.0);
    const double rho = 1.0 / ratio;
    const double f = (std::sin(std::log10(theta) / 3.0 * pi) * (rho - 1.0) / -0.95 + 1.6) / 1.6;
    return std::max(std::pow(theta, (rho - 1.0) / 2.4) * f, 1.0);
}

// Below the threshold the gain computer gives 1, so the output is the input times the make-up gain.
TYPED_TEST(DynamicsTest, AutomaticMakeUpGain)
{
    using T = TypeParam;
    struct Case
    {
        float thresholdDb;
        float ratio;
        double expected; // rounded
    };
    const Case cases[] = {{-20.0f, 4.0f, 1.18}, {-30.0f, 2.0f, 1.38}, {-60.0f, 4.0f, 8.66}, {0.0f, 4.0f, 1.0},
                          {-30.0f, 1.0f, 1.0},  {-30.0f, 0.8f, 1.0},  {-60.0f, 0.5f, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("threshold " + std::to_string(c.thresholdDb) + " dB, ratio " + std::to_string(c.ratio));
        auto engine = transparentEngine<T>();
        Dynamic settings = fixedTimes(c.ratio, c.thresholdDb, 1.0f, 10.0f);
        settings.autoGain = 1;
        vq::test::prime(*engine, settings);
        const float level = 1e-4f;
        std::vector<std::vector<float>> input(1, std::vector<float>(2048, level));
        const EngineRun run = vq::test::runEngine(*engine, input, {2048}, settings);
        const double makeup = double(run.main[0].back()) / double(level);
        EXPECT_TRUE(vq::test::isNear(makeup, makeupReference(c.thresholdDb, c.ratio), 0.0, 1e-6));
        EXPECT_TRUE(vq::test::isNear(makeup, c.expected, 0.005, 0.0));
    }
}

TYPED_TEST(DynamicsTest, FullChannelLinkGivesEveryChannelTheSameGain)
{
    using T = TypeParam;
    auto engine = transparentEngine<T>(2);
    Dynamic settings = fixedTimes(4.0f, -30.0f, 1.0f, 30.0f);
    settings.channelLink = 1.0f;
    vq::test::prime(*engine, settings);
    const std::size_t total = 8000;
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 21, 0.9),
                                                   vq::test::sine<float>(total, 220.0, 44100.0, 0.05)};
    const EngineRun run = vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 700), settings);
    int compared = 0;
    for (std::size_t k = 0; k < total; ++k)
    {
        if (std::fabs(input[0][k]) < 1e-3f || std::fabs(input[1][k]) < 1e-3f)
            continue;
        const double left = double(run.main[0][k]) / double(input[0][k]);
        const double right = double(run.main[1][k]) / double(input[1][k]);
        ASSERT_TRUE(vq::test::isNear(left, right, 0.0, 1e-4)) << k;
        ++compared;
    }
    EXPECT_GT(compared, 5000);
    // Unlinked, the quiet channel would keep gain 1: here it is pulled down with the loud one.
    EXPECT_LT(std::fabs(run.main[1][total - 1]), 0.9f * std::fabs(input[1][total - 1]));
}

// The detector of each band is its own band signal plus the other bands scaled by the band
// weighting: weighting 0 adds nothing, weighting 1 adds each other band times its scale.
TYPED_TEST(DynamicsTest, BandWeightingFeedsTheOtherBandsIntoTheDetector)
{
    using T = TypeParam;
    for (float weighting : {0.0f, 1.0f})
    {
        auto engine = buildTyped<T>(vq::test::engineRecord(48000, 0, 1));
        Dynamic settings = fixedTimes(3.0f, -30.0f, 1.0f, 30.0f);
        settings.weighting = weighting;
        vq::test::prime(*engine, settings);
        // Two blocks: the weighting ramp (not settled by reset) reaches its value in the first.
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(1024, 22)};
        vq::test::runEngine(*engine, input, {512, 512}, settings);
        const std::size_t length = 512;
        for (std::size_t b = 0; b < 5; ++b)
        {
            const auto& state = engine->bandStates[b];
            for (std::size_t k = 0; k < length; ++k)
            {
                double expected = double(engine->bandSignals[b * length + k]);
                for (std::size_t j = 0; j < 5; ++j)
                    if (j != b && weighting > 0.0f)
                        expected += double(engine->bandWeights[j].scale) * double(engine->bandSignals[j * length + k]);
                ASSERT_TRUE(vq::test::isNear(double(state.detectorSignal[k]), expected, sampleTolerance<T>(), 1e-5))
                    << "weighting " << weighting << " band " << b << " sample " << k;
            }
        }
    }
}

TEST(Dynamics, FloatAndDoubleEnginesAgree)
{
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 4.0f, -30.0f, -2.0f);
    settings.channelLink = 0.3f;
    settings.weighting = 0.6f;
    settings.autoGain = 1;
    settings.inputGainDb = 4.0f;
    const vq::test::Static record = vq::test::engineRecord(48000, 1);
    auto single = buildTyped<float>(record);
    auto twice = buildTyped<double>(record);
    vq::test::prime(*single, settings);
    vq::test::prime(*twice, settings);
    const std::size_t total = 24000;
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 23, 0.8),
                                                   vq::test::whiteNoise<float>(total, 24, 0.4)};
    const EngineRun a = vq::test::runEngine(*single, input, vq::test::fixedBlocks(total, 512), settings);
    const EngineRun b = vq::test::runEngine(*twice, input, vq::test::fixedBlocks(total, 512), settings);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t k = 0; k < total; ++k)
            worst = std::max(worst, std::fabs(double(a.main[c][k]) - double(b.main[c][k])));
    // Measured: 2.4e-5 at a sample of 1.29 and 6.7e-6 at one of 0.097, from the single-precision
    // envelope and gain powers; the bound keeps about 1.5 times that.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(vq::test::allNear(a.main[c], b.main[c], 2e-5, 5e-5)) << "worst " << worst;
}

} // namespace
