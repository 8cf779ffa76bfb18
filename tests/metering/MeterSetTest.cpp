#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "measure/KWeightingReference.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/audio/measure/Peak.h"
#include "vq/audio/measure/RMS.h"
#include "vq/orvane/v3/HeldMeter.h"
#include "vq/orvane/v3/LevelMeterSet.h"
#include "vq/orvane/v3/LoudnessMeterSet.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::orvane::v3::HeldMeter;
using vq::orvane::v3::LevelMeterSet;
using vq::orvane::v3::LoudnessMeterSet;
using vq::orvane::v3::Meters;
using vq::test::isNear;

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

template <typename T>
class MeterSets : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MeterSets, SampleTypes);

/**
 * White noise that steps down by 6 dB every `stepLength` samples and starts again at full level
 * after `steps` steps: its held peaks expire over and over.
 */
template <typename T>
std::vector<T> steppedNoise(std::size_t length, std::uint32_t seed, std::size_t stepLength, std::size_t steps)
{
    std::vector<T> signal = vq::test::whiteNoise<T>(length, seed);
    for (std::size_t k = 0; k < length; ++k)
        signal[k] *= static_cast<T>(std::pow(0.5, double(k / stepLength % steps)));
    return signal;
}

/** A click of `amplitude` at the first sample of call `call`. */
struct Click
{
    int call;
    double amplitude;
};

/** From call `fromCall` on, the held peak shows `peakDb`. */
struct Shown
{
    int fromCall;
    float peakDb;
};

struct HoldCase
{
    const char* name;
    std::vector<Click> clicks;
    std::vector<Shown> shown;
};

// Calls of 1/16 s, so 4 s is exactly 64 calls in either sample type: a peak
// taken in call c is shown up to call c + 62, and call c + 63, at whose end
// 4 s have passed since c began, shows its own reading.
std::vector<HoldCase> holdCases()
{
    const float minusSix = static_cast<float>(20.0 * std::log10(0.5));
    return {
        {"single click", {{0, 1.0}}, {{0, 0.0f}, {63, minusInfinity}}},
        {"equal click does not restart the hold", {{0, 1.0}, {10, 1.0}}, {{0, 0.0f}, {63, minusInfinity}}},
        {"lower click is hidden", {{0, 1.0}, {10, 0.5}}, {{0, 0.0f}, {63, minusInfinity}}},
        {"higher click replaces at once and restarts",
         {{0, 0.5}, {10, 1.0}},
         {{0, minusSix}, {10, 0.0f}, {73, minusInfinity}}},
        {"a click in the expiring call is shown",
         {{0, 1.0}, {63, 0.5}},
         {{0, 0.0f}, {63, minusSix}, {126, minusInfinity}}},
    };
}

/**
 * Runs the clicks through `update`, one call of `callLength` silent samples
 * (with the clicks) at a time, and checks the held peak after every call.
 */
template <typename T>
void checkHold(const HoldCase& holdCase, std::size_t callLength,
               const std::function<float(const std::vector<T>&)>& update)
{
    const int calls = holdCase.shown.back().fromCall + 3;
    std::size_t nextShown = 0;
    float expected = minusInfinity;
    for (int call = 0; call < calls; ++call)
    {
        std::vector<T> samples(callLength, T(0));
        for (const auto& click : holdCase.clicks)
            if (click.call == call)
                samples[0] = static_cast<T>(click.amplitude);
        if (nextShown < holdCase.shown.size() && holdCase.shown[nextShown].fromCall == call)
            expected = holdCase.shown[nextShown++].peakDb;

        const float shown = update(samples);
        if (std::isinf(expected))
        {
            ASSERT_EQ(shown, expected) << "call " << call;
        }
        else
        {
            ASSERT_TRUE(isNear(shown, expected, 1e-6, 1e-6)) << "call " << call;
        }
    }
}

TYPED_TEST(MeterSets, PeaksAreHeldForFourSeconds)
{
    using T = TypeParam;
    for (const auto& holdCase : holdCases())
    {
        SCOPED_TRACE(holdCase.name);
        {
            SCOPED_TRACE("loudness set at 48 kHz");
            LoudnessMeterSet<T> set;
            ASSERT_TRUE(set.create(48000));
            Meters::Loudness record{};
            checkHold<T>(holdCase, 48000 / 16, [&](const std::vector<T>& samples) {
                EXPECT_TRUE(set.update(samples.data(), samples.data() + samples.size(), record));
                return record.peak;
            });
        }
        {
            // 2757 samples are a little more than 1/16 s: the call that reaches 4 s is still the 64th.
            SCOPED_TRACE("level set at 44.1 kHz");
            LevelMeterSet<T> set;
            ASSERT_TRUE(set.create(44100));
            checkHold<T>(holdCase, 44100 / 16 + 1, [&](const std::vector<T>& samples) {
                EXPECT_TRUE(set.update(samples.data(), samples.data() + samples.size()));
                return static_cast<float>(set.peak_db());
            });
        }
    }
}

TYPED_TEST(MeterSets, LevelSetShowsTheRmsOfTheLastCallOnly)
{
    using T = TypeParam;
    LevelMeterSet<T> set;
    ASSERT_TRUE(set.create(96000));
    std::vector<T> click(1000, T(0));
    click[0] = T(1);
    const std::vector<T> silence(1000, T(0));

    ASSERT_TRUE(set.update(click.data(), click.data() + click.size()));
    EXPECT_TRUE(isNear(set.rms_db(), 20.0 * std::log10(std::sqrt(1.0 / 1000.0)), 1e-5, 1e-6));
    EXPECT_EQ(set.peak_db(), T(0));
    ASSERT_TRUE(set.update(silence.data(), silence.data() + silence.size()));
    EXPECT_EQ(set.rms_db(), -std::numeric_limits<T>::infinity());
    EXPECT_EQ(set.peak_db(), T(0));
}

// A level set measures peak and RMS in one pass: its readings have the bits of a held peak meter
// (4 s) and an RMS meter fed block by block, empty blocks included.
TYPED_TEST(MeterSets, LevelSetReadsAsSeparatePeakAndRmsMeters)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 96000;
    constexpr std::size_t length = 12 * rate;
    const std::vector<T> signal = steppedNoise<T>(length, 41, rate / 2, 7);
    LevelMeterSet<T> set;
    ASSERT_TRUE(set.create(rate));
    HeldMeter<T> peak, rms;
    ASSERT_TRUE(peak.create(std::make_unique<vq::audio::measure::Peak<T>>(), T(4), rate));
    ASSERT_TRUE(rms.create(std::make_unique<vq::audio::measure::RMS<T>>(), T(0), rate));
    std::size_t start = 0;
    for (const std::size_t n : vq::test::randomSplits(length, 42, 0, 3000))
    {
        const T* block = signal.data() + start;
        ASSERT_TRUE(set.update(block, block + n));
        ASSERT_TRUE(peak.update(block, block + n));
        ASSERT_TRUE(rms.update(block, block + n));
        ASSERT_EQ(set.peak_db(), peak.held()) << "at " << start;
        ASSERT_EQ(set.rms_db(), rms.held()) << "at " << start;
        start += n;
        // An empty block keeps the readings.
        ASSERT_TRUE(set.update(block, block));
        ASSERT_TRUE(peak.update(block, block));
        ASSERT_TRUE(rms.update(block, block));
        ASSERT_EQ(set.rms_db(), rms.held()) << "empty block at " << start;
        ASSERT_EQ(set.peak_db(), peak.held()) << "empty block at " << start;
    }
}

// A loudness set's held peak has the bits of a held peak meter (4 s) fed block by block, empty
// blocks and a reset included.
TYPED_TEST(MeterSets, LoudnessSetPeakReadsAsAHeldPeakMeter)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 44100;
    constexpr std::size_t length = 14 * rate;
    const std::vector<T> signal = steppedNoise<T>(length, 47, rate / 3, 9);
    LoudnessMeterSet<T> set;
    ASSERT_TRUE(set.create(rate));
    HeldMeter<T> peak;
    ASSERT_TRUE(peak.create(std::make_unique<vq::audio::measure::Peak<T>>(), T(4), rate));
    Meters::Loudness record{};
    std::size_t start = 0;
    bool wasReset = false;
    for (const std::size_t n : vq::test::randomSplits(length, 48, 0, 6000))
    {
        if (!wasReset && start >= length / 2)
        {
            wasReset = true;
            set.reset();
            peak.reset();
            ASSERT_EQ(set.peak_db(), peak.held());
            // An empty block first: the peak meter shows the reading it was reset to.
            const T* at = signal.data() + start;
            ASSERT_TRUE(set.update(at, at, record));
            ASSERT_TRUE(peak.update(at, at));
            ASSERT_EQ(set.peak_db(), peak.held()) << "empty block after the reset";
        }
        const T* block = signal.data() + start;
        ASSERT_TRUE(set.update(block, block + n, record));
        ASSERT_TRUE(peak.update(block, block + n));
        ASSERT_EQ(record.peak, static_cast<float>(peak.held())) << "at " << start;
        ASSERT_EQ(set.peak_db(), peak.held()) << "at " << start;
        start += n;
    }
}

// A block taken in pieces (each but the last a whole number of lanes, of random lengths) reads as
// the same block given at once, bit for bit, holds and RMS of the last block included.
TYPED_TEST(MeterSets, LevelSetReadsABlockInPiecesAsTheWholeBlock)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 96000;
    constexpr std::size_t length = 6 * rate;
    constexpr std::size_t lanes = vq::audio::measure::LevelLanes<T>::count;
    std::vector<T> signal = vq::test::whiteNoise<T>(length, 43);
    for (std::size_t k = 0; k < length; ++k)
        signal[k] *= static_cast<T>(std::pow(0.5, double(k / (rate / 2) % 7))); // steps down, so holds expire
    LevelMeterSet<T> whole, pieces;
    ASSERT_TRUE(whole.create(rate));
    ASSERT_TRUE(pieces.create(rate));
    std::mt19937 generator(44);
    std::uniform_int_distribution<std::size_t> pieceLanes(0, 70);
    std::size_t start = 0;
    for (const std::size_t n : vq::test::randomSplits(length, 45, 1, 3000))
    {
        const T* block = signal.data() + start;
        ASSERT_TRUE(whole.update(block, block + n));
        std::size_t taken = 0;
        for (std::size_t piece = pieceLanes(generator) * lanes; taken + piece < n;
             piece = pieceLanes(generator) * lanes)
        {
            pieces.take(block + taken, block + taken + piece);
            taken += piece;
        }
        ASSERT_TRUE(pieces.update(block + taken, block + n));
        ASSERT_EQ(pieces.peak_db(), whole.peak_db()) << "at " << start;
        ASSERT_EQ(pieces.rms_db(), whole.rms_db()) << "at " << start;
        start += n;
    }
}

TYPED_TEST(MeterSets, LoudnessSetWritesEachReadingToItsField)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    constexpr double amplitude = 0.5;
    LoudnessMeterSet<T> set;
    ASSERT_TRUE(set.create(rate));
    // 1 s of a steady 1 kHz sine in calls of 480 samples: momentary is
    // settled, short-term holds 10 of its 30 blocks.
    const auto sine = vq::test::sine<T>(rate, 1000.0, rate, amplitude);
    Meters::Loudness record{};
    for (std::size_t offset = 0; offset < sine.size(); offset += 480)
        ASSERT_TRUE(set.update(sine.data() + offset, sine.data() + offset + 480, record));

    const double settled = static_cast<double>(vq::test::sineLoudness(amplitude, 1000.0L, rate));
    EXPECT_TRUE(isNear(record.peak, 20.0 * std::log10(amplitude), 1e-5, 1e-6));
    EXPECT_TRUE(isNear(record.momentary, settled, 1e-4, 1e-6));
    EXPECT_TRUE(isNear(record.short_term, settled - 10.0 * std::log10(3.0), 2e-3, 1e-6)); // includes the settling block
    EXPECT_TRUE(isNear(record.integrated, settled, 2e-3, 1e-6));

    // After a reset nothing carries over: a quieter signal shows at once.
    set.reset();
    EXPECT_EQ(set.peak_db(), -std::numeric_limits<T>::infinity());
    const auto quiet = vq::test::sine<T>(rate / 10, 1000.0, rate, amplitude / 4);
    ASSERT_TRUE(set.update(quiet.data(), quiet.data() + quiet.size(), record));
    EXPECT_TRUE(isNear(record.peak, 20.0 * std::log10(amplitude / 4), 1e-5, 1e-6));
    EXPECT_TRUE(isNear(record.momentary, record.integrated - 10.0 * std::log10(4.0), 1e-4, 1e-6));
}

// The channels of the engine's input and output go through their loudness sets together, their
// weightings side by side: every reading has the bits of sets updated one after the other, for one
// to four sets, whether they stand at the same point of their 0.1 s blocks or not (then each
// weights alone).
TYPED_TEST(MeterSets, LoudnessSetsUpdatedTogetherReadAsSeparateOnes)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t length = 3 * rate;
    constexpr std::size_t most = 4;
    // Noise stepping 30 dB down and up every 0.35 s, so blocks cross the gate both ways.
    std::vector<std::vector<T>> channels;
    for (std::size_t i = 0; i < most; ++i)
    {
        channels.push_back(vq::test::whiteNoise<T>(length, 31 + static_cast<std::uint32_t>(i), 1.0 / double(i + 1)));
        for (std::size_t k = 0; k < length; ++k)
            if (((k + 5000 * i) / 16800) % 2 != 0)
                channels.back()[k] *= T(0.03);
    }
    struct Case
    {
        const char* name;
        std::size_t sets;
        std::size_t lastLead; // samples the last set takes alone first
        bool avx;             // the side-by-side weighting in its AVX form, else its baseline form
    };
    const Case cases[] = {
        {"one set", 1, 0, false},         {"two in step", 2, 0, false},         {"three in step", 3, 0, false},
        {"four in step", 4, 0, false},    {"four out of step", 4, 1234, false}, {"one set, AVX", 1, 0, true},
        {"two in step, AVX", 2, 0, true}, {"three in step, AVX", 3, 0, true},   {"four in step, AVX", 4, 0, true},
    };
    for (const Case& c : cases)
    {
        if (c.avx && !vq::simd::avx_supported())
            continue;
        vq::simd::enable_avx_kernels(c.avx);
        SCOPED_TRACE(c.name);
        LoudnessMeterSet<T> separate[most], together[most];
        Meters::Loudness expected[most] = {}, actual[most] = {};
        LoudnessMeterSet<T>* sets[most];
        Meters::Loudness* records[most];
        for (std::size_t i = 0; i < c.sets; ++i)
        {
            ASSERT_TRUE(separate[i].create(rate));
            ASSERT_TRUE(together[i].create(rate));
            sets[i] = &together[i];
            records[i] = &actual[i];
        }
        const std::size_t last = c.sets - 1;
        const T* lead = channels[last].data();
        ASSERT_TRUE(separate[last].update(lead, lead + c.lastLead, expected[last]));
        ASSERT_TRUE(together[last].update(lead, lead + c.lastLead, actual[last]));
        std::size_t start = 0;
        for (const std::size_t n : vq::test::randomSplits(length, 33, 0, 9000))
        {
            const T* samples[most];
            for (std::size_t i = 0; i < c.sets; ++i)
            {
                samples[i] = channels[i].data() + start;
                ASSERT_TRUE(separate[i].update(samples[i], samples[i] + n, expected[i]));
            }
            ASSERT_TRUE(LoudnessMeterSet<T>::update_together(sets, samples, records, c.sets, n));
            for (std::size_t i = 0; i < c.sets; ++i)
            {
                ASSERT_EQ(actual[i].peak, expected[i].peak) << "set " << i << " at " << start;
                ASSERT_EQ(actual[i].momentary, expected[i].momentary) << "set " << i << " at " << start;
                ASSERT_EQ(actual[i].short_term, expected[i].short_term) << "set " << i << " at " << start;
                ASSERT_EQ(actual[i].integrated, expected[i].integrated) << "set " << i << " at " << start;
            }
            start += n;
        }
        // The readings moved: the comparison was not between resting records.
        EXPECT_GT(actual[0].integrated, -40.0f);
        EXPECT_GT(actual[last].short_term, -50.0f);
    }
    vq::simd::enable_avx_kernels(true);
}

TYPED_TEST(MeterSets, CreateRefusesRatesTheLoudnessMetersCannotRun)
{
    using T = TypeParam;
    for (std::uint32_t rate : {0u, 2999u})
    {
        LoudnessMeterSet<T> set;
        EXPECT_FALSE(set.create(rate)) << rate;
    }
    LevelMeterSet<T> level;
    EXPECT_TRUE(level.create(2999)); // peak and RMS do not use the rate
}

} // namespace
