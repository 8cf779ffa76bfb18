#include "EngineHarness.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using vq::test::buildTyped;
using vq::test::delayed;
using vq::test::Dynamic;
using vq::test::EngineRun;

std::shared_ptr<vq::orvane::v3::Interface> build(const vq::test::Static& record)
{
    auto engine = vq::orvane::v3::Constructor{}(record);
    EXPECT_NE(engine, nullptr);
    return engine;
}

// Sum of twelve sines, log-spaced from 40 Hz up to `top`, random phases; peak below 1.
std::vector<float> multiSine(std::size_t length, double rate, double top, std::uint32_t seed)
{
    const int count = 12;
    std::vector<float> signal(length, 0.0f);
    const auto phases = vq::test::whiteNoise<double>(count, seed, 3.14159);
    for (int i = 0; i < count; ++i)
    {
        const double frequency = 40.0 * std::pow(top / 40.0, double(i) / (count - 1));
        const auto sine = vq::test::sine<double>(length, frequency, rate, 1.0 / count, phases[i]);
        for (std::size_t k = 0; k < length; ++k)
            signal[k] += static_cast<float>(sine[k]);
    }
    return signal;
}

// Energy of actual − gain × (expected delayed by `delay`) over [from, end), in dB of the reference's.
double residualDb(const std::vector<float>& actual, const std::vector<float>& expected, std::size_t delay,
                  std::size_t from, double gain = 1.0)
{
    double error = 0.0;
    double reference = 0.0;
    for (std::size_t k = from; k < actual.size(); ++k)
    {
        const double want = gain * double(expected[k - delay]);
        error += (double(actual[k]) - want) * (double(actual[k]) - want);
        reference += want * want;
    }
    return error == 0.0 ? -std::numeric_limits<double>::infinity() : 10.0 * std::log10(error / reference);
}

bool oversampled(std::int32_t rate, std::int32_t quality)
{
    return quality > 0 && rate <= 96000;
}

// Where the engine oversamples, the anti-alias filters roll off towards the host Nyquist
// frequency: the test signals stay below 0.85 × Nyquist there.
std::vector<std::vector<float>> testInput(std::size_t total, std::int32_t rate, std::int32_t quality)
{
    const double top = oversampled(rate, quality) ? 0.85 * rate / 2 : 0.45 * rate;
    return {multiSine(total, rate, top, 1), multiSine(total, rate, top, 2)};
}

// Bounds set by measurement: the minimum-phase and unoversampled linear-phase banks sum to a
// delayed unit impulse (measured residual −125 dB or lower); the oversampled paths keep the
// anti-alias low-pass ripple (measured −102.9 dB at worst, 1.3e-5 deviation allowed by its design).
double residualBound(std::int32_t rate, std::int32_t quality)
{
    return oversampled(rate, quality) ? -100.0 : -120.0;
}
double sampleBound(std::int32_t rate, std::int32_t quality)
{
    return oversampled(rate, quality) ? 6e-5 : 2e-6;
}

struct RateQuality
{
    std::int32_t rate;
    std::int32_t quality;
};

const RateQuality nullCases[] = {
    {44100, 0}, {48000, 0},  {96000, 0}, {192000, 0}, {44100, 1}, {48000, 1},
    {96000, 1}, {192000, 1}, {44100, 2}, {48000, 2},  {96000, 2}, {192000, 2},
};

TEST(SignalPath, NeutralSettingsGiveTheDelayedInput)
{
    for (const auto& c : nullCases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, quality " + std::to_string(c.quality));
        auto engine = build(vq::test::engineRecord(c.rate, c.quality));
        ASSERT_NE(engine, nullptr);
        const std::size_t latency = std::size_t(engine->latency());
        const std::size_t total = 2 * latency + 8192;
        const auto input = testInput(total, c.rate, c.quality);
        vq::test::prime(*engine, vq::test::neutralSettings());
        const EngineRun run =
            vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 512), vq::test::neutralSettings());
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_LT(residualDb(run.main[channel], input[channel], latency, 2 * latency),
                      residualBound(c.rate, c.quality));
            const std::vector<float> expected = delayed(input[channel], latency);
            EXPECT_TRUE(
                vq::test::allNear(std::vector<float>(run.main[channel].begin() + 2 * latency, run.main[channel].end()),
                                  std::vector<float>(expected.begin() + 2 * latency, expected.end()),
                                  sampleBound(c.rate, c.quality), 1e-4));
        }
    }
}

// Centre mode: the stereo signal is split into side left, side right and centre and folded back at
// the end; with neutral settings the output is the input delayed by the latency (which includes the
// extraction's block and the regrouping block). Both channels, and also their band outputs' sum.
TEST(SignalPath, CentreModeWithNeutralSettingsGivesTheDelayedInput)
{
    for (const RateQuality c : {RateQuality{44100, 0}, RateQuality{44100, 1}, RateQuality{44100, 2},
                                RateQuality{48000, 0}, RateQuality{48000, 1}, RateQuality{48000, 2},
                                RateQuality{96000, 0}, RateQuality{96000, 1}, RateQuality{96000, 2}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, quality " + std::to_string(c.quality));
        vq::test::Static record = vq::test::engineRecord(c.rate, c.quality);
        record.topology = 1;
        auto engine = build(record);
        ASSERT_NE(engine, nullptr);
        const std::size_t latency = std::size_t(engine->latency());
        const std::size_t total = 2 * latency + 8192;
        auto input = testInput(total, c.rate, c.quality);
        // Partly correlated channels: a centre and a side part for the extraction to find.
        for (std::size_t k = 0; k < total; ++k)
            input[1][k] = 0.6f * input[0][k] + 0.4f * input[1][k];
        vq::test::prime(*engine, vq::test::neutralSettings());
        const EngineRun run = vq::test::runEngine(*engine, input, vq::test::randomSplits(total, 17, 1, 3000),
                                                  vq::test::neutralSettings());
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_LT(residualDb(run.main[channel], input[channel], latency, 2 * latency),
                      residualBound(c.rate, c.quality));
            std::vector<float> bandSum(total, 0.0f);
            for (int band = 0; band < 5; ++band)
                for (std::size_t k = 0; k < total; ++k)
                    bandSum[k] += run.bands[2 * band + channel][k];
            EXPECT_TRUE(vq::test::allNear(run.main[channel], bandSum, vq::test::engineSampleTolerance<float>()));
        }
        // After a reset the regrouping plays out one block of silence first.
        const std::size_t silent = std::size_t(vq::test::centreBlock(c.rate));
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(std::vector<float>(run.main[channel].begin(), run.main[channel].begin() + silent),
                      std::vector<float>(silent, 0.0f));
    }
}

TEST(SignalPath, ParallelWithNeutralBandsGivesTwiceTheDelayedInput)
{
    for (const RateQuality c : {RateQuality{48000, 0}, RateQuality{44100, 1}, RateQuality{96000, 2}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, quality " + std::to_string(c.quality));
        auto engine = build(vq::test::engineRecord(c.rate, c.quality));
        ASSERT_NE(engine, nullptr);
        Dynamic settings = vq::test::neutralSettings();
        settings.parallel = 1;
        settings.outputGainDb = -6.0f;
        const std::size_t latency = std::size_t(engine->latency());
        const std::size_t total = 2 * latency + 4096;
        const auto input = testInput(total, c.rate, c.quality);
        vq::test::prime(*engine, settings);
        const EngineRun run = vq::test::runEngine(*engine, input, vq::test::fixedBlocks(total, 480), settings);
        const double gain = 2.0 * std::pow(10.0, -6.0 / 20.0);
        EXPECT_LT(residualDb(run.main[0], input[0], latency, 2 * latency, gain), residualBound(c.rate, c.quality));
    }
}

TEST(SignalPath, ImpulsePeaksAtTheLatencyForEveryRateAndQuality)
{
    for (std::int32_t rate : {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000})
        for (std::int32_t quality : {0, 1, 2})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, quality " + std::to_string(quality));
            auto engine = build(vq::test::engineRecord(rate, quality, 1));
            ASSERT_NE(engine, nullptr);
            vq::test::prime(*engine, vq::test::neutralSettings());
            const std::size_t latency = std::size_t(engine->latency());
            const std::size_t at = 37;
            std::vector<std::vector<float>> input(1, std::vector<float>(latency + 2 * at + 64, 0.0f));
            input[0][at] = 1.0f;
            const EngineRun run = vq::test::runEngine(*engine, input, vq::test::fixedBlocks(input[0].size(), 1024),
                                                      vq::test::neutralSettings());
            const auto& out = run.main[0];
            const auto peak =
                std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            EXPECT_EQ(std::size_t(peak - out.begin()), latency + at);
            EXPECT_GT(*peak, 0.5f);
        }
}

template <typename T>
class EngineTypes : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EngineTypes, SampleTypes);

TYPED_TEST(EngineTypes, SteadyBypassIsTheDryInputDelayedBitExact)
{
    for (std::int32_t topology : {0, 1})
    {
        SCOPED_TRACE("topology " + std::to_string(topology));
        vq::test::Static record = vq::test::engineRecord(48000, 1);
        record.topology = topology;
        auto engine = buildTyped<TypeParam>(record);
        ASSERT_NE(engine, nullptr);
        Dynamic settings = vq::test::neutralSettings();
        vq::test::setAllBands(settings, 4.0f, -30.0f, 3.0f);
        settings.inputGainDb = 6.0f;
        settings.outputGainDb = -3.0f;
        settings.parallel = 1;
        settings.bypass = 1;
        const std::size_t latency = std::size_t(engine->latency());
        const std::size_t total = latency + 5000;
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 5),
                                                       vq::test::whiteNoise<float>(total, 6)};
        vq::test::prime(*engine, settings);
        const EngineRun run = vq::test::runEngine(*engine, input, vq::test::randomSplits(total, 8, 1, 3000), settings);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(run.main[channel], delayed(input[channel], latency));
        // The band outputs still carry the processed bands.
        double energy = 0.0;
        for (float x : run.bands[2])
            energy += double(x) * x;
        EXPECT_GT(energy, 1.0);
    }
}

// Two engines on the same input, one switching bypass on (then off) at a block, one never
// bypassed: in the switching block the output fades linearly from one to the other.
TYPED_TEST(EngineTypes, BypassSwitchingIsAOneBlockLinearCrossFade)
{
    const std::int32_t quality = 1;
    auto switching = buildTyped<TypeParam>(vq::test::engineRecord(44100, quality));
    auto reference = buildTyped<TypeParam>(vq::test::engineRecord(44100, quality));
    ASSERT_NE(switching, nullptr);
    ASSERT_NE(reference, nullptr);
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 3.0f, -20.0f);
    settings.outputGainDb = 2.0f;
    settings.parallel = 1;
    vq::test::prime(*switching, settings);
    vq::test::prime(*reference, settings);

    const std::size_t n = 400;
    const std::size_t latency = std::size_t(switching->latency());
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(latency + 8 * n, 7),
                                                   vq::test::whiteNoise<float>(latency + 8 * n, 8)};
    std::vector<std::vector<float>> a = input;
    std::vector<std::vector<float>> b = input;
    const vq::test::Tolerance tolerance{std::is_same<TypeParam, float>::value ? 1e-6 : 1e-12, 1e-5};
    for (std::size_t offset = 0, block = 0; offset + n <= input[0].size(); offset += n, ++block)
    {
        const bool on = block == 6; // bypass switched on in block 6, off in block 7
        const bool off = block == 7;
        Dynamic s = settings;
        s.bypass = on ? 1 : 0;
        float* ioA[2] = {a[0].data() + offset, a[1].data() + offset};
        float* ioB[2] = {b[0].data() + offset, b[1].data() + offset};
        switching->set_dynamic(s);
        ASSERT_TRUE(switching->process(ioA, nullptr, std::uint32_t(n)));
        reference->set_dynamic(settings);
        ASSERT_TRUE(reference->process(ioB, nullptr, std::uint32_t(n)));
        for (int c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < n; ++k)
            {
                const double processed = b[c][offset + k];
                const double dry = offset + k >= latency ? input[c][offset + k - latency] : 0.0;
                const double fade = double(k) / double(n);
                double expected = processed;
                if (on)
                    expected = processed * (1 - fade) + dry * fade;
                if (off)
                    expected = processed * fade + dry * (1 - fade);
                ASSERT_TRUE(vq::test::isNear(a[c][offset + k], expected, tolerance))
                    << "block " << block << " channel " << c << " sample " << k;
            }
    }
}

// One band at quality 0 is a unit impulse with no latency: the output is the input times the gains,
// and each gain glides over one block from its previous to its current value, also over blocks the
// band stage runs in several pieces.
TYPED_TEST(EngineTypes, GainsAndVolumesRampOverOneBlock)
{
    for (const std::size_t n : {std::size_t{256}, 2 * vq::orvane::BandState<TypeParam>::pieceLength + 100})
    {
        SCOPED_TRACE("blocks of " + std::to_string(n));
        auto engine = buildTyped<TypeParam>(vq::test::engineRecord(48000, 0, 2, 0b00001), 2048);
        ASSERT_NE(engine, nullptr);
        const bool transparent = engine->latency() == 0;
        struct Step
        {
            double inputDb, outputDb, volumeDb;
        };
        const Step steps[] = {{0, 0, 0}, {-6, 0, 0}, {-6, 4, 0}, {-6, 4, -10}, {0, -144, 3}, {0, -144, 3}, {2, 1, -1}};
        auto linear = [](double db) { return db <= -144.0 ? 0.0 : std::pow(10.0, db / 20.0); };
        Dynamic settings = vq::test::neutralSettings();
        vq::test::prime(*engine, settings);
        Step previous = steps[0];
        for (const Step& step : steps)
        {
            settings.inputGainDb = float(step.inputDb);
            settings.outputGainDb = float(step.outputDb);
            settings.bands[0].lr.volumeDb = float(step.volumeDb);
            std::vector<float> left(n, 0.5f);
            std::vector<float> right(n, -0.25f);
            float* io[2] = {left.data(), right.data()};
            ASSERT_TRUE(engine->set_dynamic(settings));
            ASSERT_TRUE(engine->process(io, nullptr, std::uint32_t(n)));
            if (!transparent)
                continue;
            for (std::size_t k = 0; k < n; ++k)
            {
                // Each control glides on its own from its previous value, the first sample at the previous value.
                const double t = double(k) / double(n);
                auto ramp = [&](double from, double to) { return linear(from) + t * (linear(to) - linear(from)); };
                const double gain = ramp(previous.inputDb, step.inputDb) * ramp(previous.outputDb, step.outputDb) *
                                    ramp(previous.volumeDb, step.volumeDb);
                ASSERT_TRUE(vq::test::isNear(left[k], 0.5 * gain, 1e-7, 1e-5)) << k;
                ASSERT_TRUE(vq::test::isNear(right[k], -0.25 * gain, 1e-7, 1e-5)) << k;
            }
            previous = step;
        }
        EXPECT_TRUE(transparent);
    }
}

TYPED_TEST(EngineTypes, BandOutputsSumToTheMainOutput)
{
    const std::int32_t quality = 1;
    for (std::int32_t channels : {1, 2})
    {
        auto engine = buildTyped<TypeParam>(vq::test::engineRecord(48000, quality, channels, 0b11011));
        ASSERT_NE(engine, nullptr);
        Dynamic settings = vq::test::neutralSettings();
        vq::test::setAllBands(settings, 4.0f, -24.0f);
        settings.inputGainDb = 3.0f;
        const std::size_t total = 6000;
        std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 9, 0.7)};
        if (channels == 2)
            input.push_back(vq::test::whiteNoise<float>(total, 10, 0.7));
        vq::test::prime(*engine, settings);
        const EngineRun run = vq::test::runEngine(*engine, input, vq::test::randomSplits(total, 4, 1, 2500), settings);
        for (int c = 0; c < channels; ++c)
        {
            std::vector<float> sum(total, 0.0f);
            for (int band : {0, 1, 3, 4})
                for (std::size_t k = 0; k < total; ++k)
                    sum[k] += run.bands[2 * band + c][k];
            EXPECT_TRUE(vq::test::allNear(run.main[c], sum, vq::test::engineSampleTolerance<float>()))
                << "channel " << c;
        }
        if (channels == 1)
        {
            for (int band = 0; band < 5; ++band)
                EXPECT_EQ(run.bands[2 * band + 1], std::vector<float>(total, 0.0f));
        }
        EXPECT_EQ(run.bands[2 * 2], std::vector<float>(total, 0.0f)); // MF disabled: never written
    }
}

TYPED_TEST(EngineTypes, OutputDoesNotDependOnHostBlockSizes)
{
    const std::int32_t quality = 1;
    // At 96 and 192 kHz the crest analysis takes every second or fourth sample: odd block lengths work too.
    for (std::int32_t rate : {44100, 48000, 96000, 192000})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        Dynamic settings = vq::test::neutralSettings();
        vq::test::setAllBands(settings, 5.0f, -30.0f);
        settings.channelLink = 0.5f;
        settings.weighting = 0.5f;
        settings.autoGain = 1;
        const std::size_t total = 12000;
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 11),
                                                       vq::test::whiteNoise<float>(total, 12, 0.3)};
        auto fixed = buildTyped<TypeParam>(vq::test::engineRecord(rate, quality));
        auto random = buildTyped<TypeParam>(vq::test::engineRecord(rate, quality));
        ASSERT_NE(fixed, nullptr);
        ASSERT_NE(random, nullptr);
        vq::test::prime(*fixed, settings);
        vq::test::prime(*random, settings);
        const EngineRun a = vq::test::runEngine(*fixed, input, vq::test::fixedBlocks(total, 512), settings);
        // The band-weighting ramp is not settled by reset: it glides over the first block, so both
        // runs start with the same block; every later split is free.
        std::vector<std::size_t> splits = {512};
        for (std::size_t length : vq::test::randomSplits(total - 512, 21, 1, 5000))
            splits.push_back(length);
        const EngineRun b = vq::test::runEngine(*random, input, splits, settings);
        const vq::test::Tolerance tolerance = vq::test::engineSampleTolerance<TypeParam>();
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE(vq::test::allNear(b.main[c], a.main[c], tolerance)) << "main channel " << c;
            EXPECT_TRUE(vq::test::allNear(b.bands[6 + c], a.bands[6 + c], tolerance)) << "HMF channel " << c;
        }
    }
}

// A host that delivers NaN or infinity must not poison the recursive state: such samples enter as 0,
// so the output equals that of a host that sent zeros there, and stays finite.
TYPED_TEST(EngineTypes, NonFiniteInputEntersAsZeroAndTheOutputRecovers)
{
    const std::int32_t quality = 1;
    auto poisoned = buildTyped<TypeParam>(vq::test::engineRecord(44100, quality));
    auto clean = buildTyped<TypeParam>(vq::test::engineRecord(44100, quality));
    ASSERT_NE(poisoned, nullptr);
    ASSERT_NE(clean, nullptr);
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 4.0f, -30.0f);
    settings.parallel = 1;
    const std::size_t total = 10000;
    std::vector<std::vector<float>> bad = {vq::test::whiteNoise<float>(total, 13),
                                           vq::test::whiteNoise<float>(total, 14)};
    std::vector<std::vector<float>> good = bad;
    for (std::size_t k = 3000; k < 3100; ++k)
    {
        bad[0][k] = std::numeric_limits<float>::quiet_NaN();
        bad[1][k] = k % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        good[0][k] = good[1][k] = 0.0f;
    }
    vq::test::prime(*poisoned, settings);
    vq::test::prime(*clean, settings);
    const EngineRun a = vq::test::runEngine(*poisoned, bad, vq::test::fixedBlocks(total, 333), settings);
    const EngineRun b = vq::test::runEngine(*clean, good, vq::test::fixedBlocks(total, 333), settings);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE(std::all_of(a.main[c].begin(), a.main[c].end(), [](float x) { return std::isfinite(x); }));
        EXPECT_EQ(a.main[c], b.main[c]);
    }
}

// One band at quality 0 has no latency and a unit-impulse band filter: the processed path is the
// input times the input gain and the band volume. The parallel path adds the input after the input
// gain; switching it on fades it in over one block (k/n), switching it off fades it out (1 − k/n).
TYPED_TEST(EngineTypes, ParallelSwitchingFadesTheGainedInputOverOneBlock)
{
    auto engine = buildTyped<TypeParam>(vq::test::engineRecord(48000, 0, 2, 0b00001));
    ASSERT_EQ(engine->latency(), 0);
    const double inputGain = std::pow(10.0, 6.0 / 20.0);
    const double volume = std::pow(10.0, -6.0 / 20.0);
    const double outputGain = std::pow(10.0, -3.0 / 20.0);
    Dynamic settings = vq::test::neutralSettings();
    settings.inputGainDb = 6.0f;
    settings.outputGainDb = -3.0f;
    vq::test::setAllBands(settings, 1.0f, 0.0f, -6.0f);
    vq::test::prime(*engine, settings);

    const std::uint8_t parallel[] = {0, 1, 1, 0, 0, 1, 0};
    const std::size_t n = 256;
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(n * std::size(parallel), 51, 0.4),
                                                   vq::test::whiteNoise<float>(n * std::size(parallel), 52, 0.4)};
    std::vector<std::vector<float>> output = input;
    bool previous = false;
    for (std::size_t block = 0; block < std::size(parallel); ++block)
    {
        settings.parallel = parallel[block];
        float* io[2] = {output[0].data() + block * n, output[1].data() + block * n};
        ASSERT_TRUE(engine->set_dynamic(settings));
        ASSERT_TRUE(engine->process(io, nullptr, std::uint32_t(n)));
        const bool current = parallel[block] != 0;
        for (int c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < n; ++k)
            {
                const double t = double(k) / double(n);
                const double dry = (previous ? 1.0 - t : 0.0) + (current ? t : 0.0);
                const double x = inputGain * double(input[c][block * n + k]);
                ASSERT_TRUE(vq::test::isNear(output[c][block * n + k], outputGain * (volume * x + dry * x), 1e-7, 2e-6))
                    << "block " << block << " channel " << c << " sample " << k;
            }
        previous = current;
    }
}

// Two engines on the same input, compressing alike: one leaves every band at 0 dB, the other
// silences MF (as a solo elsewhere does) and sets other band volumes. The band outputs are taken
// after the dynamics and before the band volume, so they agree bit for bit; the silenced band
// still writes its output; the main output is the band outputs times their volumes.
TYPED_TEST(EngineTypes, BandOutputsAreTakenBeforeTheVolumeAndSilencedBandsStillWriteThem)
{
    const vq::test::Static record = vq::test::engineRecord(48000, 1);
    auto plain = buildTyped<TypeParam>(record);
    auto mixed = buildTyped<TypeParam>(record);
    Dynamic settings = vq::test::neutralSettings();
    vq::test::setAllBands(settings, 3.0f, -30.0f);
    settings.channelLink = 0.3f;
    settings.autoGain = 1;
    Dynamic mixing = settings;
    const float volumeDb[5] = {4.0f, 0.0f, 0.0f, -12.0f, -2.5f};
    for (int b = 0; b < 5; ++b)
        mixing.bands[b].lr.volumeDb = volumeDb[b];
    mixing.bands[2].lr.silenced = mixing.bands[2].centre.silenced = mixing.bands[2].side.silenced = 1;
    vq::test::prime(*plain, settings);
    vq::test::prime(*mixed, mixing);

    const std::size_t total = 9000;
    const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 53, 0.8),
                                                   vq::test::whiteNoise<float>(total, 54, 0.5)};
    const auto splits = vq::test::randomSplits(total, 55, 1, 3000);
    const EngineRun a = vq::test::runEngine(*plain, input, splits, settings);
    const EngineRun b = vq::test::runEngine(*mixed, input, splits, mixing);
    for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
        EXPECT_EQ(b.bands[i], a.bands[i]) << "band output " << i;
    double energy = 0.0;
    for (float x : b.bands[4])
        energy += double(x) * x;
    EXPECT_GT(energy, 1.0); // the silenced band's output carries its band
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float> mix(total, 0.0f);
        for (int band = 0; band < 5; ++band)
        {
            const double volume = band == 2 ? 0.0 : std::pow(10.0, volumeDb[band] / 20.0);
            for (std::size_t k = 0; k < total; ++k)
                mix[k] += float(volume * double(a.bands[2 * band + c][k]));
        }
        EXPECT_TRUE(vq::test::allNear(b.main[c], mix, vq::test::engineSampleTolerance<float>())) << "channel " << c;
    }
}

// The automatic time control analyses the input delayed by the band filters' delay, so that its
// controls line up with the band signals. An impulse shows where both are: the controls leave 0
// at the processing-rate sample where the summed band signals peak.
TEST(SignalPath, ControlsLineUpWithTheBandSignals)
{
    for (std::int32_t rate : {44100, 96000, 192000})
        for (std::int32_t quality : {0, 1, 2})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, quality " + std::to_string(quality));
            // Set up for the blocks of 128 samples it gets: each call is one engine block, and at most
            // 4x oversampled one piece of the band stages, whose controls stay readable after it.
            const std::size_t n = 128;
            auto engine = buildTyped<float>(vq::test::engineRecord(rate, quality, 1), std::uint32_t(n));
            const std::size_t m = engine->oversampling();
            ASSERT_LE(n * m, vq::orvane::BandState<float>::pieceLength);
            const std::size_t bands = engine->band_states().size();
            const std::size_t bandDelay = engine->parameters().bandFilters[0].delay / m;
            // The crest analysis takes every d-th host sample (d = 1, 2 or 4): the impulse reaches it
            // on such a sample.
            const std::size_t at = 4000 - bandDelay % 4;
            const std::size_t total = (at + bandDelay) / n * n + 2 * n;
            vq::test::prime(*engine, vq::test::neutralSettings());
            std::vector<double> release, attack, bandSum;
            for (std::size_t offset = 0; offset < total; offset += n)
            {
                std::vector<float> block(n, 0.0f);
                if (at >= offset && at < offset + n)
                    block[at - offset] = 1.0f;
                float* io[2] = {block.data(), nullptr};
                ASSERT_TRUE(engine->set_dynamic(vq::test::neutralSettings()));
                ASSERT_TRUE(engine->process(io, nullptr, std::uint32_t(n)));
                const std::size_t length = n * m;
                for (std::size_t k = 0; k < length; ++k)
                {
                    release.push_back(double(engine->release_controls()[k]));
                    attack.push_back(double(engine->attack_controls()[k]));
                    double sum = 0.0;
                    for (std::size_t b = 0; b < bands; ++b)
                        sum += double(engine->band_signals()[b * length + k]);
                    bandSum.push_back(sum);
                }
            }
            const auto firstNonZero = [](const std::vector<double>& x) {
                return std::size_t(std::find_if(x.begin(), x.end(), [](double v) { return v != 0.0; }) - x.begin());
            };
            const std::size_t peak =
                std::size_t(std::max_element(bandSum.begin(), bandSum.end(),
                                             [](double p, double q) { return std::fabs(p) < std::fabs(q); }) -
                            bandSum.begin());
            EXPECT_EQ(peak, m * (at + bandDelay));
            EXPECT_EQ(firstNonZero(release), peak);
            EXPECT_EQ(firstNonZero(attack), peak);
        }
}

// A reset returns every piece of signal state to that of a newly set-up engine: the band filters'
// convolution history, the envelopes, the crest analysis and its smoothing, the delay lines, the
// output low-passes, the centre extraction and its block buffering, and the meters. So "run, reset,
// run" gives what a fresh engine gives for the second run, bit for bit. (Band weighting stays 0:
// its ramp is the one control a reset does not settle, so a fresh engine would glide it in.)
TYPED_TEST(EngineTypes, RunResetRunEqualsAFreshEngine)
{
    const std::vector<std::int32_t> qualities =
        std::is_same<TypeParam, float>::value ? std::vector<std::int32_t>{0, 1} : std::vector<std::int32_t>{2};
    for (std::int32_t quality : qualities)
        for (std::int32_t topology : {0, 1})
        {
            SCOPED_TRACE("quality " + std::to_string(quality) + ", topology " + std::to_string(topology));
            vq::test::Static record = vq::test::engineRecord(48000, quality);
            record.topology = topology;
            auto used = buildTyped<TypeParam>(record);
            auto fresh = buildTyped<TypeParam>(record);
            Dynamic settings = vq::test::neutralSettings();
            vq::test::setAllBands(settings, 4.0f, -30.0f, -1.0f);
            settings.inputGainDb = 3.0f;
            settings.outputGainDb = -2.0f;
            settings.channelLink = 0.7f;
            settings.detection = 0.6f;
            settings.parallel = 1;
            settings.autoGain = 1;
            vq::test::prime(*used, settings);
            vq::test::prime(*fresh, settings);

            const std::size_t first = 7001;
            const std::size_t second = 9000;
            const std::vector<std::vector<float>> earlier = {vq::test::whiteNoise<float>(first, 61, 0.9),
                                                             vq::test::whiteNoise<float>(first, 62, 0.9)};
            const std::vector<std::vector<float>> later = {vq::test::whiteNoise<float>(second, 63, 0.7),
                                                           vq::test::whiteNoise<float>(second, 64, 0.3)};
            vq::test::runEngine(*used, earlier, vq::test::randomSplits(first, 65, 1, 3000), settings);
            used->reset();
            const auto splits = vq::test::randomSplits(second, 66, 1, 3000);
            const EngineRun a = vq::test::runEngine(*used, later, splits, settings);
            const EngineRun b = vq::test::runEngine(*fresh, later, splits, settings);
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(a.main[c], b.main[c]) << "channel " << c;
            for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
                EXPECT_EQ(a.bands[i], b.bands[i]) << "band output " << i;
            EXPECT_EQ(std::memcmp(&used->meters(), &fresh->meters(), sizeof(vq::orvane::v3::Meters)), 0);
        }
}

// The largest finite host samples, at every quality and topology and with every setting at the end
// of the plug-in's ranges that makes the arithmetic grow (+12 dB in and out, +12 dB band volumes
// and +50 dB trim, expansion at -60 dB or 20:1 with make-up gain, full link and weighting, the
// parallel mix): every output and meter reading stays finite, and normal audio afterwards too.
TEST(SignalPath, FloatMaxInputKeepsEveryOutputAndMeterFinite)
{
    const float largest = std::numeric_limits<float>::max();
    for (std::int32_t quality : {0, 1, 2})
        for (std::int32_t topology : {0, 1})
            for (float ratio : {0.8f, 20.0f})
            {
                SCOPED_TRACE("quality " + std::to_string(quality) + ", topology " + std::to_string(topology) +
                             ", ratio " + std::to_string(ratio));
                vq::test::Static record = vq::test::engineRecord(48000, quality);
                record.topology = topology;
                auto engine = build(record);
                ASSERT_NE(engine, nullptr);
                Dynamic settings{};
                settings.inputGainDb = settings.outputGainDb = 12.0f;
                for (auto& band : settings.bands)
                {
                    band.lr = band.centre = band.side =
                        Dynamic::ChannelSet{12.0f, 0.0f, 800.0f, 5.0f, 3000.0f, ratio, -60.0f, 0};
                    band.trimDb = 50.0f;
                }
                settings.detection = settings.channelLink = settings.weighting = 1.0f;
                settings.parallel = settings.autoGain = 1;
                vq::test::prime(*engine, settings);

                const std::size_t block = 2048;
                const std::size_t huge = 6 * block;
                const std::size_t total = huge + std::size_t(engine->latency()) + 4 * block;
                std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 71, 1.0),
                                                         vq::test::whiteNoise<float>(total, 72, 1.0)};
                for (std::size_t k = 0; k < huge; ++k)
                {
                    input[0][k] = input[0][k] < 0.0f ? -largest : largest;
                    input[1][k] = k % 97 == 0 ? largest : input[1][k] * 1e30f;
                }
                std::vector<std::vector<float>> bands(vq::test::bandChannels, std::vector<float>(block));
                float* bandOutputs[vq::test::bandChannels];
                for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
                    bandOutputs[i] = bands[i].data();
                for (std::size_t offset = 0; offset + block <= total; offset += block)
                {
                    float* io[2] = {input[0].data() + offset, input[1].data() + offset};
                    ASSERT_TRUE(engine->set_dynamic(settings));
                    ASSERT_TRUE(engine->process(io, bandOutputs, std::uint32_t(block)));
                    for (int c = 0; c < 2; ++c)
                        ASSERT_TRUE(std::all_of(io[c], io[c] + block, [](float x) { return std::isfinite(x); }))
                            << "main channel " << c << " at " << offset;
                    for (const auto& band : bands)
                        ASSERT_TRUE(std::all_of(band.begin(), band.end(), [](float x) { return std::isfinite(x); }))
                            << "band output at " << offset;
                    const auto& m = engine->meters();
                    const auto sane = [](float x) {
                        return !std::isnan(x) && x != std::numeric_limits<float>::infinity();
                    };
                    for (const auto& l : m.loudness)
                        ASSERT_TRUE(sane(l.peak) && sane(l.momentary) && sane(l.short_term) && sane(l.integrated))
                            << "loudness at " << offset;
                    for (const auto& b : m.bands)
                        ASSERT_TRUE(sane(b.peak) && sane(b.rms) && sane(b.largest_gain) && sane(b.smallest_gain))
                            << "band meter at " << offset;
                }
            }
}

TYPED_TEST(EngineTypes, AudioThreadOperationsAllocateNothing)
{
    for (std::int32_t quality : {0, 1, 2})
        for (std::int32_t topology : {0, 1})
        {
            SCOPED_TRACE("quality " + std::to_string(quality) + ", topology " + std::to_string(topology));
            vq::test::Static record = vq::test::engineRecord(96000, quality);
            record.topology = topology;
            auto engine = buildTyped<TypeParam>(record);
            ASSERT_NE(engine, nullptr);
            Dynamic settings = vq::test::neutralSettings();
            vq::test::setAllBands(settings, 4.0f, -30.0f);
            settings.channelLink = 1.0f;
            settings.weighting = 1.0f;
            settings.autoGain = 1;
            const std::uint32_t n = 2048 * 3 + 100;
            std::vector<float> left = vq::test::whiteNoise<float>(n, 15);
            std::vector<float> right = vq::test::whiteNoise<float>(n, 16);
            std::vector<std::vector<float>> bands(vq::test::bandChannels, std::vector<float>(n));
            float* io[2] = {left.data(), right.data()};
            float* bandOutputs[vq::test::bandChannels];
            for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
                bandOutputs[i] = bands[i].data();
            const vq::test::AllocationCounter counter;
            for (int round = 0; round < 3; ++round)
            {
                engine->reset_meters();
                // The level probe sums the detector over the band stage's pieces of each block.
                if (round == 0)
                    engine->start_level_probe();
                engine->set_dynamic(settings);
                engine->process(io, bandOutputs, n);
                engine->process(io, bandOutputs, 64);
                engine->reset();
                settings.bypass = round == 1;
            }
            EXPECT_EQ(counter.allocations(), 0u);
        }
}

} // namespace
