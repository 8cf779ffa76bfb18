#include "EngineHarness.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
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
std::shared_ptr<vq::orvane::v3::Processor<T>>
transparentEngine(std::int32_t channels = 1, std::int32_t rate = 44100,
                  std::uint32_t maximumBlockSize = vq::orvane::v3::Constructor::defaultMaximumBlockSize)
{
    auto engine = buildTyped<T>(vq::test::engineRecord(rate, 0, channels, 0b00001), maximumBlockSize);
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
                envelope.push_back(double(engine->band_states()[0].detector_channels()[0].envelope));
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
            const double before = double(engine->band_states()[0].detector_channels()[0].envelope);
            engine->set_dynamic(settings);
            ASSERT_TRUE(engine->process(io, nullptr, 1));
            const double after = double(engine->band_states()[0].detector_channels()[0].envelope);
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

// Below the threshold the gain computer gives 1, so the output is the input times the make-up gain:
// the documented examples (1.18 or +1.41 dB at -20 dB and 4:1, 1.38 at -30 dB and 2:1, 8.66 at
// -60 dB and 4:1, 1 at 0 dB or 1:1), each to the half unit of its last digit.
TYPED_TEST(DynamicsTest, AutomaticMakeUpGain)
{
    using T = TypeParam;
    struct Case
    {
        float thresholdDb;
        float ratio;
        double expected;
        double tolerance;
    };
    const Case cases[] = {{-20.0f, 4.0f, 1.18, 0.005},
                          {-30.0f, 2.0f, 1.38, 0.005},
                          {-60.0f, 4.0f, 8.66, 0.005},
                          {0.0f, 4.0f, 1.0, 0.0},
                          {-30.0f, 1.0f, 1.0, 0.0}};
    const float level = 1e-4f;
    auto run = [&](float thresholdDb, float ratio, bool autoGain) {
        auto engine = transparentEngine<T>();
        Dynamic settings = fixedTimes(ratio, thresholdDb, 1.0f, 10.0f);
        settings.autoGain = autoGain ? 1 : 0;
        vq::test::prime(*engine, settings);
        std::vector<std::vector<float>> input(1, std::vector<float>(2048, level));
        return vq::test::runEngine(*engine, input, {2048}, settings).main[0];
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("threshold " + std::to_string(c.thresholdDb) + " dB, ratio " + std::to_string(c.ratio));
        const std::vector<float> out = run(c.thresholdDb, c.ratio, true);
        const double makeup = double(out.back()) / double(run(c.thresholdDb, c.ratio, false).back());
        EXPECT_TRUE(vq::test::isNear(makeup, c.expected, c.tolerance, 0.0));
        if (c.thresholdDb == -20.0f)
        {
            EXPECT_TRUE(vq::test::isNear(20.0 * std::log10(makeup), 1.41, 0.005, 0.0));
        }
    }
    // For ratios below 1 and thresholds from -60 to 0 dB the make-up gain is exactly 1.
    for (float ratio : {0.5f, 0.8f, 0.95f})
        for (float thresholdDb : {-60.0f, -40.0f, -20.0f, -5.0f, 0.0f})
            EXPECT_EQ(run(thresholdDb, ratio, true), run(thresholdDb, ratio, false))
                << "threshold " << thresholdDb << " dB, ratio " << ratio;
}

// Switching the make-up gain on while every other control stays settled takes effect with the next
// block, of the same length as those before: from then on the output has the bits of an engine
// that had it on all along (the envelope does not depend on it), before then it does not.
TYPED_TEST(DynamicsTest, MakeUpGainSwitchedAloneTakesEffectWithTheNextBlock)
{
    using T = TypeParam;
    constexpr std::size_t block = 64;
    constexpr std::size_t blocks = 40;
    Dynamic off = fixedTimes(4.0f, -20.0f, 1.0f, 10.0f);
    Dynamic on = off;
    on.autoGain = 1;
    const std::vector<std::vector<float>> input(1, vq::test::whiteNoise<float>(blocks * block, 51, 0.5));
    auto feed = [&](vq::orvane::v3::Interface& engine, std::size_t first, std::size_t count, const Dynamic& settings) {
        const std::vector<std::vector<float>> part(
            1, std::vector<float>(input[0].begin() + std::ptrdiff_t(first * block),
                                  input[0].begin() + std::ptrdiff_t((first + count) * block)));
        return vq::test::runEngine(engine, part, std::vector<std::size_t>(count, block), settings).main[0];
    };
    auto switched = transparentEngine<T>();
    auto always = transparentEngine<T>();
    vq::test::prime(*switched, off);
    vq::test::prime(*always, on);
    const std::vector<float> before = feed(*switched, 0, blocks / 2, off);
    const std::vector<float> reference = feed(*always, 0, blocks / 2, on);
    EXPECT_NE(before, reference);
    EXPECT_EQ(feed(*switched, blocks / 2, blocks / 2, on), feed(*always, blocks / 2, blocks / 2, on));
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
            const auto& state = engine->band_states()[b];
            const auto& bandSignals = engine->band_signals();
            for (std::size_t k = 0; k < length; ++k)
            {
                double expected = double(bandSignals[b * length + k]);
                for (std::size_t j = 0; j < 5; ++j)
                    if (j != b && weighting > 0.0f)
                        expected +=
                            double(engine->parameters().bandWeights[j].scale) * double(bandSignals[j * length + k]);
                ASSERT_TRUE(vq::test::isNear(double(state.detector_signal()[k]), expected,
                                             vq::test::engineSampleTolerance<T>()))
                    << "weighting " << weighting << " band " << b << " sample " << k;
            }
        }
    }
}

// The band-weighting distances of a five-band engine, by how many bands lie between two bands.
double bandDistance(std::size_t a, std::size_t b)
{
    const double gap[5] = {0, 0.5263157894736843, 1.0, 1.4925373134328357, 2.0};
    return gap[a > b ? a - b : b - a];
}

// The detector of band b, channel c, sample k of a block of M samples: the band signal plus every
// other band j weighted by its block ramp from wPrev^e·scale_j to wCur^e·scale_j (e = distance·0.05),
// then pulled towards the channel mean by the link ramp L_k: (1 − L_k)·own + L_k·mean. Intermediate
// amounts are where the exponent and the mean show: 0 and 1 give the same detectors without them.
TYPED_TEST(DynamicsTest, WeightingAndLinkAtIntermediateAmountsFollowTheDetectorFormula)
{
    using T = TypeParam;
    constexpr std::size_t piece = vq::orvane::BandState<T>::pieceLength;
    // One piece, and a block the band stage runs in three (its detector view holds the last one).
    for (const std::size_t m : {std::size_t{480}, 2 * piece + 100})
    {
        SCOPED_TRACE("blocks of " + std::to_string(m));
        const std::vector<float> crossovers = {100, 1000, 5000, 10000};
        auto engine = buildTyped<T>(vq::test::engineRecord(48000, 0, 2, 0x1f, crossovers), 2048);
        ASSERT_EQ(engine->oversampling(), 1u);
        const double low = crossovers.front() / 160.0 * 0.12;
        const double high = crossovers.back() / 11000.0 * 0.54;
        const double exponentFactor = double(0.05f); // a single-precision constant in both engines

        struct Block
        {
            float weighting;
            float link;
        };
        // Weighting starts from 0 (a reset does not settle it); the link starts settled at 0.5.
        const Block blocks[] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.2f, 0.8f}, {0.2f, 0.8f}, {0.7f, 0.1f}};
        Dynamic settings = fixedTimes(3.0f, -30.0f, 1.0f, 30.0f);
        settings.weighting = blocks[0].weighting;
        settings.channelLink = blocks[0].link;
        vq::test::prime(*engine, settings);
        double weightingPrev = 0.0;
        double linkPrev = blocks[0].link;

        const std::size_t lastPiece = (m - 1) / piece * piece;
        const std::size_t channels = 2;
        const auto left = vq::test::whiteNoise<float>(m * std::size(blocks), 41, 0.6);
        const auto right = vq::test::whiteNoise<float>(m * std::size(blocks), 42, 0.2);
        const vq::test::Tolerance tolerance = vq::test::engineSampleTolerance<T>();
        for (std::size_t i = 0; i < std::size(blocks); ++i)
        {
            SCOPED_TRACE("block " + std::to_string(i));
            settings.weighting = blocks[i].weighting;
            settings.channelLink = blocks[i].link;
            std::vector<float> l(left.begin() + i * m, left.begin() + (i + 1) * m);
            std::vector<float> r(right.begin() + i * m, right.begin() + (i + 1) * m);
            float* io[2] = {l.data(), r.data()};
            ASSERT_TRUE(engine->set_dynamic(settings));
            ASSERT_TRUE(engine->process(io, nullptr, std::uint32_t(m)));

            const double weightingCur = double(blocks[i].weighting);
            const double linkCur = double(blocks[i].link);
            auto band = [&](std::size_t b, std::size_t c, std::size_t k) {
                return double(engine->band_signals()[(b * channels + c) * m + k]);
            };
            for (std::size_t b = 0; b < 5; ++b)
                for (std::size_t k = lastPiece; k < m; ++k)
                {
                    double weighted[2];
                    for (std::size_t c = 0; c < channels; ++c)
                    {
                        weighted[c] = band(b, c, k);
                        for (std::size_t j = 0; j < 5; ++j)
                        {
                            if (j == b)
                                continue;
                            const double scale = low + (high - low) * double(j) / 4.0;
                            const double e = bandDistance(j, b) * exponentFactor;
                            const double start = std::pow(weightingPrev, e) * scale;
                            const double end = std::pow(weightingCur, e) * scale;
                            weighted[c] += (start + double(k) * (end - start) / double(m)) * band(j, c, k);
                        }
                    }
                    const double link = linkPrev + double(k) * (linkCur - linkPrev) / double(m);
                    const double mean = 0.5 * (weighted[0] + weighted[1]);
                    for (std::size_t c = 0; c < channels; ++c)
                    {
                        const double expected = (1.0 - link) * weighted[c] + link * mean;
                        const std::size_t count = m - lastPiece;
                        const auto& detector = engine->band_states()[b].detector_signal();
                        ASSERT_TRUE(vq::test::isNear(double(detector[c * count + k - lastPiece]), expected, tolerance))
                            << "band " << b << " channel " << c << " sample " << k;
                    }
                }
            weightingPrev = weightingCur;
            linkPrev = linkCur;
        }
    }
}

// A constant level above the threshold, with attack and release of 0 ms (the envelope is |x|):
// each sample's gain is (x/θ)^(ρ − 1). A threshold or ratio change ramps one step ahead over the
// block, sample k using prev + (k + 1)·(cur − prev)/n, so the last sample already has the new value;
// also over blocks the band stage runs in several pieces.
TYPED_TEST(DynamicsTest, ThresholdAndRatioChangesRampOneStepAhead)
{
    using T = TypeParam;
    for (const std::size_t n : {std::size_t{64}, 2 * vq::orvane::BandState<T>::pieceLength + 100})
    {
        SCOPED_TRACE("blocks of " + std::to_string(n));
        auto engine = transparentEngine<T>(1, 44100, 2048);
        struct Block
        {
            float thresholdDb;
            float ratio;
        };
        // The last change moves the threshold past the level: from there on the gain is 1.
        const Block blocks[] = {{-20.0f, 2.0f}, {-30.0f, 4.0f}, {-30.0f, 4.0f}, {-30.0f, 1.5f},
                                {-12.0f, 1.5f}, {-12.0f, 1.5f}, {-3.0f, 1.5f}};
        Dynamic settings = fixedTimes(blocks[0].ratio, blocks[0].thresholdDb, 0.0f, 0.0f);
        vq::test::prime(*engine, settings);
        const double x = 0.5;
        auto linear = [](double db) { return std::pow(10.0, db / 20.0); };
        Block previous = blocks[0];
        for (std::size_t i = 0; i < std::size(blocks); ++i)
        {
            SCOPED_TRACE("block " + std::to_string(i));
            settings = fixedTimes(blocks[i].ratio, blocks[i].thresholdDb, 0.0f, 0.0f);
            std::vector<float> io0(n, float(x));
            float* io[2] = {io0.data(), nullptr};
            ASSERT_TRUE(engine->set_dynamic(settings));
            ASSERT_TRUE(engine->process(io, nullptr, std::uint32_t(n)));
            for (std::size_t k = 0; k < n; ++k)
            {
                const double step = double(k + 1) / double(n);
                const double theta0 = linear(previous.thresholdDb);
                const double theta = theta0 + step * (linear(blocks[i].thresholdDb) - theta0);
                const double rho0 = 1.0 / previous.ratio;
                const double rho = rho0 + step * (1.0 / blocks[i].ratio - rho0);
                const double gain = x > theta ? std::pow(x / theta, rho - 1.0) : 1.0;
                ASSERT_TRUE(vq::test::isNear(io0[k], x * gain, 1e-7, 1e-5)) << "sample " << k;
            }
            previous = blocks[i];
        }
    }
}

// The level probe measures the mean magnitude of each channel's detector over the blocks since it
// started. One band at quality 0 without link passes the input to its detector unchanged (up to
// the band split's rounding), so the probe reads the mean |x| of the input, also over blocks the
// band stage runs in several pieces.
TYPED_TEST(DynamicsTest, LevelProbeReadsTheMeanDetectorMagnitudeOverItsBlocks)
{
    using T = TypeParam;
    for (const std::size_t n : {std::size_t{300}, 2 * vq::orvane::BandState<T>::pieceLength + 100})
    {
        SCOPED_TRACE("blocks of " + std::to_string(n));
        auto engine = transparentEngine<T>(2, 48000, 2048);
        Dynamic settings = fixedTimes(4.0f, -30.0f, 5.0f, 50.0f);
        settings.channelLink = 0.0f;
        vq::test::prime(*engine, settings);
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(4 * n, 51, 0.8),
                                                       vq::test::whiteNoise<float>(4 * n, 52, 0.3)};
        // The first block runs before the probe starts: it is not measured.
        vq::test::runEngine(*engine,
                            {std::vector<float>(input[0].begin(), input[0].begin() + n),
                             std::vector<float>(input[1].begin(), input[1].begin() + n)},
                            {n}, settings);
        engine->start_level_probe();
        vq::test::runEngine(*engine,
                            {std::vector<float>(input[0].begin() + n, input[0].end()),
                             std::vector<float>(input[1].begin() + n, input[1].end())},
                            {n, n, n}, settings);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            double sum = 0.0;
            for (std::size_t k = n; k < 4 * n; ++k)
                sum += std::fabs(double(input[c][k]));
            EXPECT_TRUE(vq::test::isNear(engine->band_states()[0].probed_level(c), sum / double(3 * n), 0.0, 1e-5))
                << "channel " << c;
        }
    }
}

// An impulse train with a period of 32 samples at 48 kHz, a whole number of periods in the 0.2 s
// crest window: the input's crest factor is sqrt(32), that of its first difference 4. The settled
// controls are the crest factors mapped between the limits the detection amount D shifts: release
// (sqrt(32) − (4.5 − 2D)) / ((10 − 4D) − (4.5 − 2D)), attack (4 − (5 − 2D)) / ((13 − 4D) − (5 − 2D)),
// each clamped to 0..1. The engine's detection setting must reach its automatic time control.
TYPED_TEST(DynamicsTest, DetectionReachesTheAutomaticTimeControl)
{
    using T = TypeParam;
    const double crest = std::sqrt(32.0);
    const double differenceCrest = 4.0;
    for (float detection : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE("detection " + std::to_string(detection));
        // Set up for the blocks of 500 samples it gets: each call is one piece of the band stages (no
        // oversampling), whose controls stay readable after it.
        auto engine = transparentEngine<T>(1, 48000, 500);
        Dynamic settings = fixedTimes(1.0f, 0.0f, 10.0f, 100.0f);
        settings.detection = detection;
        vq::test::prime(*engine, settings);
        const std::size_t total = 96000; // 2 s: the 3 Hz smoothing settles far below the tolerance
        std::vector<std::vector<float>> input(1, std::vector<float>(total, 0.0f));
        for (std::size_t k = 0; k < total; k += 32)
            input[0][k] = 0.5f;
        vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 500), settings);
        const double d = detection;
        auto mapped = [](double value, double lo, double hi) {
            return std::min(1.0, std::max(0.0, (value - lo) / (hi - lo)));
        };
        const double release = mapped(crest, 4.5 - 2 * d, 10 - 4 * d);
        const double attack = mapped(differenceCrest, 5 - 2 * d, 13 - 4 * d);
        for (std::size_t k = 0; k < 500; k += 111)
        {
            EXPECT_TRUE(vq::test::isNear(double(engine->release_controls()[k]), release, 1e-5, 0.0)) << k;
            EXPECT_TRUE(vq::test::isNear(double(engine->attack_controls()[k]), attack, 1e-5, 0.0)) << k;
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
