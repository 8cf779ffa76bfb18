#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "measure/KWeightingReference.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/audio/measure/EBU/Integrated.h"
#include "vq/audio/measure/EBU/NonGated.h"

namespace {

using vq::audio::measure::Interface;
using vq::audio::measure::EBU::Integrated;
using vq::audio::measure::EBU::NonGated;
using vq::test::isNear;

template <typename T>
constexpr T blockSeconds = T(0.1);

/** Feeds `samples` of one channel in calls of at most `callLength` samples. */
template <typename T>
bool feed(Interface<T>& meter, const std::vector<T>& samples, std::size_t callLength)
{
    for (std::size_t offset = 0; offset < samples.size(); offset += callLength)
    {
        const std::size_t length = std::min(callLength, samples.size() - offset);
        const auto block = vq::make_range<const T>(samples.data() + offset, 1, length);
        if (!meter.process(block))
            return false;
    }
    return true;
}

template <typename T>
bool feed(Interface<T>& meter, const std::vector<T>& samples)
{
    return feed(meter, samples, samples.size());
}

template <typename T>
class Loudness : public ::testing::Test
{
protected:
    static constexpr bool isFloat = std::is_same_v<T, float>;
    static constexpr T minusInfinity = -std::numeric_limits<T>::infinity();
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Loudness, SampleTypes);

struct GainCase
{
    std::uint32_t rate;
    double frequency;
};

// Frequencies fit a whole number of periods into the 0.4 s window, so the
// window mean of a settled sine is exactly amplitude²/2 × |H|².
std::vector<GainCase> gainCases()
{
    std::vector<GainCase> cases;
    for (std::uint32_t rate : {44100u, 48000u, 96000u, 192000u, 384000u})
        for (double frequency : {20.0, 60.0, 100.0, 1000.0, 1500.0, rate / 2.0 - 100.0})
            cases.push_back({rate, frequency});
    return cases;
}

/**
 * Double agrees within 1e-8 dB (measured ≤ 1.3e-9). The float weighting has
 * single-precision coefficients, and rounding them moves the response of the
 * 60 Hz high-pass, whose poles sit ever closer to z = 1 as the rate rises:
 * measured up to 0.014 dB at 48 kHz, 0.07 dB at 192 kHz and 0.61 dB at
 * 384 kHz below 100 Hz, but at most 0.002 dB from 1 kHz up. Evaluating the
 * rounded coefficients exactly gives the same figures, so they are the
 * coefficients' and not the filtering's.
 */
template <typename T>
double gainToleranceDb(const GainCase& gainCase)
{
    if constexpr (std::is_same_v<T, double>)
        return 1e-8;
    const double rateRatio = gainCase.rate / 48000.0;
    return gainCase.frequency < 1000.0 ? 0.02 * rateRatio * rateRatio : 2e-3 * rateRatio;
}

TYPED_TEST(Loudness, WeightingGainMatchesTheAnalogPrototypes)
{
    using T = TypeParam;
    constexpr double amplitude = 0.5;
    for (const auto& gainCase : gainCases())
    {
        SCOPED_TRACE(::testing::Message() << gainCase.frequency << " Hz at " << gainCase.rate << " Hz");
        NonGated<T> momentary(blockSeconds<T>, 4);
        ASSERT_TRUE(momentary.prepare(gainCase.rate, 1));
        // 1 s: the window holds the last 0.4 s, long after the 60 Hz high-pass has settled.
        ASSERT_TRUE(feed(momentary, vq::test::sine<T>(gainCase.rate, gainCase.frequency, gainCase.rate, amplitude)));

        const double measuredGainDb = momentary.value() + 0.691 - 10.0 * std::log10(amplitude * amplitude / 2.0);
        const double expectedGainDb =
            static_cast<double>(vq::test::kWeightingGainDb(gainCase.frequency, gainCase.rate));
        EXPECT_TRUE(
            isNear(measuredGainDb, expectedGainDb, gainToleranceDb<T>(gainCase), TestFixture::isFloat ? 1e-6 : 1e-10));
    }
}

TYPED_TEST(Loudness, FullScaleKilohertzSineReadsMinusThreeLufs)
{
    using T = TypeParam;
    NonGated<T> momentary(blockSeconds<T>, 4);
    Integrated<T> integrated(blockSeconds<T>, T(-70));
    ASSERT_TRUE(momentary.prepare(48000, 1));
    ASSERT_TRUE(integrated.prepare(48000, 1));
    const auto sine = vq::test::sine<T>(48000, 1000.0, 48000.0);
    ASSERT_TRUE(feed(momentary, sine));
    ASSERT_TRUE(feed(integrated, sine));

    const double expected = static_cast<double>(vq::test::sineLoudness(1.0L, 1000.0L, 48000.0L));
    EXPECT_TRUE(isNear(expected, -3.01, 0.01, 1e-3)); // the weighting adds about +0.69 dB at 1 kHz
    EXPECT_TRUE(
        isNear(momentary.value(), expected, TestFixture::isFloat ? 1e-4 : 1e-9, TestFixture::isFloat ? 1e-6 : 1e-10));
    // The integrated mean includes the first block, where the filters settle.
    EXPECT_TRUE(isNear(integrated.value(), expected, 2e-3, 1e-6));
}

TYPED_TEST(Loudness, SummedChannelsAddWithWeightOne)
{
    using T = TypeParam;
    const auto noise = vq::test::whiteNoise<T>(48000, 3, 0.5);
    std::vector<T> twice(noise);
    twice.insert(twice.end(), noise.begin(), noise.end());

    NonGated<T> mono(blockSeconds<T>, 4);
    NonGated<T> stereo(blockSeconds<T>, 4);
    ASSERT_TRUE(mono.prepare(48000, 1));
    ASSERT_TRUE(stereo.prepare(48000, 2));
    ASSERT_TRUE(feed(mono, noise));
    ASSERT_TRUE(stereo.process(vq::make_range<const T>(twice.data(), 2, noise.size())));
    EXPECT_TRUE(isNear(stereo.value() - mono.value(), 10.0 * std::log10(2.0), 1e-5, 1e-6));
}

TYPED_TEST(Loudness, BlockBoundariesDoNotDependOnCallLengths)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    // Noise whose level changes from block to block, so a shifted boundary shows.
    auto signal = vq::test::whiteNoise<T>(rate + 3210, 17, 1.0);
    for (std::size_t k = 0; k < signal.size(); ++k)
        signal[k] *= static_cast<T>(0.05 + 0.9 * k / signal.size());

    const auto readings = [&](const std::vector<std::size_t>& callLengths) {
        NonGated<T> lastBlock(blockSeconds<T>, 1);
        NonGated<T> momentary(blockSeconds<T>, 4);
        Integrated<T> integrated(blockSeconds<T>, T(-70));
        std::vector<Interface<T>*> meters{&lastBlock, &momentary, &integrated};
        for (auto* meter : meters)
            EXPECT_TRUE(meter->prepare(rate, 1));
        std::size_t offset = 0;
        for (std::size_t length : callLengths)
        {
            for (auto* meter : meters)
                EXPECT_TRUE(meter->process(vq::make_range<const T>(signal.data() + offset, 1, length)));
            offset += length;
        }
        return std::vector<double>{lastBlock.value(), momentary.value(), integrated.value()};
    };

    const auto whole = readings({signal.size()});
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(::testing::Message() << "split seed " << seed);
        // Only the order of the energy sums differs.
        EXPECT_TRUE(vq::test::allNear(readings(vq::test::randomSplits(signal.size(), seed, 1, 7000)), whole,
                                      TestFixture::isFloat ? 1e-4 : 1e-10, 1e-6));
    }
}

TYPED_TEST(Loudness, ABlockFinishesWithItsLastSample)
{
    using T = TypeParam;
    for (std::uint32_t rate : {44100u, 48000u})
    {
        SCOPED_TRACE(rate);
        const std::size_t blockSize = rate / 10;
        const auto noise = vq::test::whiteNoise<T>(blockSize, 8, 0.5);
        NonGated<T> lastBlock(blockSeconds<T>, 1);
        ASSERT_TRUE(lastBlock.prepare(rate, 1));
        ASSERT_TRUE(lastBlock.process(vq::make_range<const T>(noise.data(), 1, blockSize - 1)));
        EXPECT_EQ(lastBlock.value(), TestFixture::minusInfinity);
        ASSERT_TRUE(lastBlock.process(vq::make_range<const T>(noise.data() + blockSize - 1, 1, 1)));
        EXPECT_TRUE(std::isfinite(lastBlock.value()));
    }
}

TYPED_TEST(Loudness, WindowsStartFromEmptySlotsAfterReset)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t blockSize = rate / 10;
    const auto sine = vq::test::sine<T>(32 * blockSize, 1000.0, rate, 0.5);

    NonGated<T> momentary(blockSeconds<T>, 4);
    NonGated<T> shortTerm(blockSeconds<T>, 30);
    Integrated<T> integrated(blockSeconds<T>, T(-70)); // the mean over every finished block so far
    for (Interface<T>* meter : std::initializer_list<Interface<T>*>{&momentary, &shortTerm, &integrated})
    {
        ASSERT_TRUE(meter->prepare(rate, 1));
        ASSERT_TRUE(feed(*meter, sine)); // history that the reset must clear
        meter->reset();
        ASSERT_TRUE(meter->process(vq::make_range<const T>(sine.data(), 1, blockSize - 1)));
        EXPECT_EQ(meter->value(), TestFixture::minusInfinity);
        meter->reset();
    }

    for (std::size_t k = 1; k <= 32; ++k)
    {
        SCOPED_TRACE(::testing::Message() << k << " blocks");
        const auto block = vq::make_range<const T>(sine.data() + (k - 1) * blockSize, 1, blockSize);
        ASSERT_TRUE(momentary.process(block));
        ASSERT_TRUE(shortTerm.process(block));
        ASSERT_TRUE(integrated.process(block));
        const double tolerance = 1e-4; // the integrated total is kept in single precision
        if (k <= 4)
        {
            EXPECT_TRUE(isNear(momentary.value(), integrated.value() - 10.0 * std::log10(4.0 / k), tolerance, 1e-6));
        }
        if (k <= 30)
        {
            EXPECT_TRUE(isNear(shortTerm.value(), integrated.value() - 10.0 * std::log10(30.0 / k), tolerance, 1e-6));
        }
    }
    // Settled: the momentary window now holds four steady blocks.
    EXPECT_TRUE(isNear(momentary.value(), static_cast<double>(vq::test::sineLoudness(0.5L, 1000.0L, rate)),
                       TestFixture::isFloat ? 1e-4 : 1e-9, TestFixture::isFloat ? 1e-6 : 1e-10));
}

/**
 * Scales one block of noise so that a one-block window reads `target` exactly
 * in T, by bisection on the amplitude. Returns the amplitude, or 0 when no
 * amplitude reads exactly `target`.
 */
template <typename T>
double amplitudeReading(const std::vector<double>& noise, std::uint32_t rate, T target)
{
    const auto readingAt = [&](double amplitude) {
        std::vector<T> block(noise.size());
        for (std::size_t k = 0; k < noise.size(); ++k)
            block[k] = static_cast<T>(amplitude * noise[k]);
        NonGated<T> lastBlock(blockSeconds<T>, 1);
        EXPECT_TRUE(lastBlock.prepare(rate, 1));
        EXPECT_TRUE(feed(lastBlock, block));
        return lastBlock.value();
    };
    double low = 1e-6;
    double high = 1.0;
    for (int step = 0; step < 200; ++step)
    {
        const double middle = 0.5 * (low + high);
        const T reading = readingAt(middle);
        if (reading == target)
            return middle;
        (reading < target ? low : high) = middle;
    }
    return 0.0;
}

TYPED_TEST(Loudness, GateExcludesABlockExactlyAtMinusSeventyLufs)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    const auto noise = vq::test::whiteNoise<double>(rate / 10, 21, 1.0);
    const double atGate = amplitudeReading<T>(noise, rate, T(-70));
    ASSERT_GT(atGate, 0.0) << "no amplitude reads exactly -70 LUFS";

    const auto integratedReading = [&](double amplitude) {
        std::vector<T> block(noise.size());
        for (std::size_t k = 0; k < noise.size(); ++k)
            block[k] = static_cast<T>(amplitude * noise[k]);
        Integrated<T> integrated(blockSeconds<T>, T(-70));
        EXPECT_TRUE(integrated.prepare(rate, 1));
        EXPECT_TRUE(feed(integrated, block));
        return integrated.value();
    };

    EXPECT_EQ(integratedReading(atGate), TestFixture::minusInfinity);
    EXPECT_TRUE(isNear(integratedReading(atGate * 1.001), -70.0 + 20.0 * std::log10(1.001), 1e-4, 1e-6));
    EXPECT_EQ(integratedReading(atGate * 0.999), TestFixture::minusInfinity);
    EXPECT_EQ(integratedReading(0.0), TestFixture::minusInfinity);
}

TYPED_TEST(Loudness, GatedBlocksAloneMakeTheIntegratedMean)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t blockSize = rate / 10;
    // Ten silent blocks, ten far below the gate (about -105 LUFS), then ten
    // loud ones. Quiet blocks come first: the filters ring on into the block
    // after a loud one, which would then pass the gate.
    std::vector<T> signal(10 * blockSize, T(0));
    const auto faint = vq::test::whiteNoise<T>(10 * blockSize, 5, 1e-5);
    const auto loud = vq::test::whiteNoise<T>(10 * blockSize, 4, 0.5);
    signal.insert(signal.end(), faint.begin(), faint.end());
    signal.insert(signal.end(), loud.begin(), loud.end());

    Integrated<T> integrated(blockSeconds<T>, T(-70));
    NonGated<T> allThirty(blockSeconds<T>, 30);
    ASSERT_TRUE(integrated.prepare(rate, 1));
    ASSERT_TRUE(allThirty.prepare(rate, 1));
    ASSERT_TRUE(feed(integrated, signal, 1000));
    ASSERT_TRUE(feed(allThirty, signal, 1000));
    // The faint blocks add about 1e-10 of the energy to the thirty-block mean.
    EXPECT_TRUE(isNear(integrated.value(), allThirty.value() + 10.0 * std::log10(3.0), 1e-4, 1e-6));
}

TYPED_TEST(Loudness, NonFiniteInputReadsMinusInfinity)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    for (T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()})
    {
        SCOPED_TRACE(bad);
        const auto noise = vq::test::whiteNoise<T>(rate, 6, 0.5);
        NonGated<T> momentary(blockSeconds<T>, 4);
        Integrated<T> integrated(blockSeconds<T>, T(-70));
        ASSERT_TRUE(momentary.prepare(rate, 1));
        ASSERT_TRUE(integrated.prepare(rate, 1));
        ASSERT_TRUE(feed(momentary, noise));
        ASSERT_TRUE(feed(integrated, noise));
        const T before = integrated.value();
        ASSERT_TRUE(std::isfinite(before));

        std::vector<T> broken(noise.begin(), noise.begin() + rate / 10);
        broken[100] = bad;
        ASSERT_TRUE(feed(momentary, broken));
        ASSERT_TRUE(feed(integrated, broken));
        EXPECT_EQ(momentary.value(), TestFixture::minusInfinity);
        EXPECT_EQ(integrated.value(), before); // such a block never enters the average

        momentary.reset();
        ASSERT_TRUE(feed(momentary, noise));
        EXPECT_TRUE(std::isfinite(momentary.value()));
    }
}

TYPED_TEST(Loudness, ChannelCountMismatchChangesNothing)
{
    using T = TypeParam;
    constexpr std::uint32_t rate = 48000;
    const auto noise = vq::test::whiteNoise<T>(2 * rate, 9, 0.5);
    NonGated<T> untouched(blockSeconds<T>, 4);
    NonGated<T> refused(blockSeconds<T>, 4);
    for (auto* meter : {&untouched, &refused})
    {
        ASSERT_TRUE(meter->prepare(rate, 1));
        ASSERT_TRUE(meter->process(vq::make_range<const T>(noise.data(), 1, 7000)));
    }
    EXPECT_FALSE(refused.process(vq::make_range<const T>(noise.data(), 2, 3000)));
    for (auto* meter : {&untouched, &refused})
        ASSERT_TRUE(meter->process(vq::make_range<const T>(noise.data() + 7000, 1, noise.size() - 7000)));
    EXPECT_EQ(refused.value(), untouched.value());
}

struct PrepareCase
{
    const char* name;
    double blockSeconds;
    std::uint32_t windowBlocks;
    std::uint32_t rate;
    bool accepted;
};

TYPED_TEST(Loudness, PrepareRefusesUnusableSettingsAndProcessThenFailsAtOnce)
{
    using T = TypeParam;
    const PrepareCase cases[] = {
        {"rate 0", 0.1, 4, 0, false},
        {"no block length", 0.0, 4, 48000, false},
        {"negative block length", -0.1, 4, 48000, false},
        {"empty window", 0.1, 0, 48000, false},
        {"block below one sample", 0.1, 4, 5, false},
        {"rate below 3000 Hz", 0.1, 4, 2999, false},
        {"rate 3000 Hz", 0.1, 4, 3000, true},
        {"rate 384 kHz", 0.1, 4, 384000, true},
    };
    const std::vector<T> samples(1000, T(0.5));
    for (const auto& prepareCase : cases)
    {
        SCOPED_TRACE(prepareCase.name);
        NonGated<T> windowed(static_cast<T>(prepareCase.blockSeconds), prepareCase.windowBlocks);
        Integrated<T> integrated(static_cast<T>(prepareCase.blockSeconds), T(-70));
        std::vector<Interface<T>*> meters{&windowed};
        if (prepareCase.windowBlocks > 0)
            meters.push_back(&integrated);
        for (auto* meter : meters)
        {
            EXPECT_EQ(meter->prepare(prepareCase.rate, 1), prepareCase.accepted);
            // A refused meter has no block length; it must refuse blocks, not spin.
            EXPECT_EQ(meter->process(vq::make_range<const T>(samples.data(), 1, samples.size())), prepareCase.accepted);
            EXPECT_EQ(meter->min_value(), TestFixture::minusInfinity);
        }
    }
}

TYPED_TEST(Loudness, NeverPreparedOrRefusedMetersRefuseBlocks)
{
    using T = TypeParam;
    const std::vector<T> samples(100, T(0.5));
    NonGated<T> neverPrepared(blockSeconds<T>, 4);
    EXPECT_FALSE(neverPrepared.process(vq::make_range<const T>(samples.data(), 0, samples.size())));
    EXPECT_EQ(neverPrepared.value(), TestFixture::minusInfinity);

    // A refused rate after a good one leaves no block length behind.
    Integrated<T> reprepared(blockSeconds<T>, T(-70));
    ASSERT_TRUE(reprepared.prepare(48000, 1));
    ASSERT_TRUE(reprepared.process(vq::make_range<const T>(samples.data(), 1, samples.size())));
    EXPECT_FALSE(reprepared.prepare(5, 1));
    EXPECT_FALSE(reprepared.process(vq::make_range<const T>(samples.data(), 1, samples.size())));
}

} // namespace

namespace {

// A meter fed with another meter's finished blocks reads exactly what it reads weighting the
// signal itself, block after block and across a reset of both; a meter with another block length
// is refused.
TYPED_TEST(Loudness, FedMetersReadAsIfTheyWeightedTheSignalThemselves)
{
    using T = TypeParam;
    const std::uint32_t rate = 48000;
    NonGated<T> leader(blockSeconds<T>, 4);
    NonGated<T> fedShortTerm(blockSeconds<T>, 30), ownShortTerm(blockSeconds<T>, 30);
    Integrated<T> fedIntegrated(blockSeconds<T>, T(-70)), ownIntegrated(blockSeconds<T>, T(-70));
    NonGated<T> otherBlocks(T(0.2), 30);
    for (Interface<T>* meter : std::initializer_list<Interface<T>*>{&leader, &fedShortTerm, &ownShortTerm,
                                                                    &fedIntegrated, &ownIntegrated, &otherBlocks})
        ASSERT_TRUE(meter->prepare(rate, 1));
    ASSERT_TRUE(leader.feed(fedShortTerm));
    ASSERT_TRUE(leader.feed(fedIntegrated));
    EXPECT_FALSE(leader.feed(otherBlocks));

    // Loud noise, then quiet noise below the gate, in calls that cut blocks anywhere.
    std::vector<T> signal = vq::test::whiteNoise<T>(rate * 2, 61, 0.5);
    const std::vector<T> quiet = vq::test::whiteNoise<T>(rate, 62, 1e-4);
    signal.insert(signal.end(), quiet.begin(), quiet.end());
    for (int round = 0; round < 2; ++round)
    {
        std::size_t offset = 0;
        for (const std::size_t length : vq::test::randomSplits(signal.size(), 63 + round, 1, 9000))
        {
            const auto block = vq::make_range<const T>(signal.data() + offset, 1, length);
            ASSERT_TRUE(leader.process(block));
            ASSERT_TRUE(ownShortTerm.process(block));
            ASSERT_TRUE(ownIntegrated.process(block));
            ASSERT_EQ(fedShortTerm.value(), ownShortTerm.value()) << "at sample " << offset + length;
            ASSERT_EQ(fedIntegrated.value(), ownIntegrated.value()) << "at sample " << offset + length;
            offset += length;
        }
        EXPECT_GT(fedShortTerm.value(), this->minusInfinity);
        for (Interface<T>* meter : std::initializer_list<Interface<T>*>{&leader, &fedShortTerm, &ownShortTerm,
                                                                        &fedIntegrated, &ownIntegrated})
            meter->reset();
    }
}

} // namespace
