/*
 * Tests FeedbackMgr<T> for float and double samples. Each test builds known signals: sine blocks
 * at the host rate for input and output, and band signals at the processing rate with an exactly
 * computable peak and mean square. It then drives the manager in the engine's order: rest_meters,
 * meter_input, meter_band with set_gain_extremes for each enabled band, meter_output, and finally
 * write_band_meters. Every Meters record is then checked to either match levels derived from those
 * signals or still be at rest. Further cases cover resting versus reset, power-mean combining of
 * two sets, refused channel and band counts, combined input/output metering, and absence of heap
 * allocation.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "measure/KWeightingReference.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/FeedbackMgr.h"

namespace {

using vq::orvane::v3::FeedbackMgr;
using vq::orvane::v3::Meters;
using vq::test::isNear;

// A level record at rest holds exactly this value, so the rest checks compare with == rather than
// a tolerance.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
constexpr std::uint32_t hostRate = 48000;
constexpr std::uint32_t processingRate = 96000;
// 4800 samples at 48 kHz, that is 100 ms.
constexpr std::size_t hostBlock = hostRate / 10;       // one loudness block per engine block
// 9600 samples: the same 100 ms at 96 kHz, so one engine block carries one block per stream.
constexpr std::size_t processingBlock = 2 * hostBlock; // the same block at the processing rate

::testing::AssertionResult atRest(const Meters::Loudness& record)
{
    if (record.peak == minusInfinity && record.momentary == minusInfinity && record.short_term == minusInfinity &&
        record.integrated == minusInfinity)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "loudness record not at rest: " << record.peak << ", " << record.momentary
                                         << ", " << record.short_term << ", " << record.integrated;
}

::testing::AssertionResult atRest(const Meters::Band& record)
{
    // A band record at rest has both levels at minus infinity and both gain extremes at exactly
    // unity.
    if (record.peak == minusInfinity && record.rms == minusInfinity && record.largest_gain == 1.0f &&
        record.smallest_gain == 1.0f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "band record not at rest: " << record.peak << ", " << record.rms << ", "
                                         << record.largest_gain << ", " << record.smallest_gain;
}

::testing::AssertionResult allAtRest(const Meters& meters)
{
    for (const auto& record : meters.loudness)
        if (auto result = atRest(record); !result)
            return result;
    // Fifteen band records: five bands times three groups, indexed 3·band + group as Layout's
    // silenced field describes.
    for (std::size_t i = 0; i < 15; ++i)
        if (auto result = atRest(meters.bands[i]); !result)
            return result << " (band record " << i << ")";
    return ::testing::AssertionSuccess();
}

/**
 * The band signal of engine band k, internal channel c: one sample at the
 * peak amplitude, then ±half of it. Every level set gets a level of its own.
 */
double bandPeak(std::uint32_t position, std::uint32_t channel)
{
    // Since 0.3·channel stays below 1, each (position, channel) pair gives a distinct divisor;
    // e.g. (0,0) gives 0.9 and (1,2) gives 0.9/2.6 ≈ 0.346.
    return 0.9 / (1.0 + position + 0.3 * channel);
}

long double bandMeanSquare(std::uint32_t position, std::uint32_t channel)
{
    const long double a = bandPeak(position, channel);
    // One sample at a² and 9599 at a²/4. For a = 0.9 this is (0.81 + 9599·0.2025)/9600 ≈
    // 0.2025633. Long double keeps the reference well inside the 2e-5 dB tolerance.
    return (a * a + (processingBlock - 1) * (a * a / 4)) / processingBlock;
}

float largestGain(std::uint32_t position, std::uint32_t channel)
{
    // Indexed by set 3·position + channel; e.g. position 1, channel 2 gives 1 + 0.05·5 = 1.25.
    return 1.0f + 0.05f * static_cast<float>(3 * position + channel);
}

float smallestGain(std::uint32_t position, std::uint32_t channel)
{
    // Position 1, channel 2 gives 0.9 − 0.04·5 = 0.70. The highest set, 14, still gives a positive
    // 0.34.
    return 0.9f - 0.04f * static_cast<float>(3 * position + channel);
}

/** What a band record must show, from the signals' own levels. */
enum class Source
{
    copyCentre,     ///< set 2 of the position alone
    copyFirst,      ///< set 0 alone
    combineFirstTwo ///< sets 0 and 1 together
};

struct Written
{
    std::uint32_t record;
    std::uint32_t position;
    Source source;
};

// A copied record shows one set's own levels. A combined record takes the larger peak, the mean of
// the two mean squares (a power mean, not a mean of dB values), the larger largest gain and the
// smaller smallest gain.
Meters::Band expectedBand(const Written& written)
{
    const std::uint32_t k = written.position;
    if (written.source != Source::combineFirstTwo)
    {
        const std::uint32_t c = written.source == Source::copyCentre ? 2 : 0;
        return {static_cast<float>(20.0 * std::log10(bandPeak(k, c))),
                static_cast<float>(10.0L * std::log10(bandMeanSquare(k, c))), largestGain(k, c), smallestGain(k, c)};
    }
    // E.g. position 0: peaks 0.9 and 0.9/1.3 ≈ 0.692, so the combined peak is 20·log10(0.9) ≈
    // −0.915 dB.
    return {static_cast<float>(20.0 * std::log10(std::max(bandPeak(k, 0), bandPeak(k, 1)))),
            static_cast<float>(10.0L * std::log10((bandMeanSquare(k, 0) + bandMeanSquare(k, 1)) / 2)),
            std::max(largestGain(k, 0), largestGain(k, 1)), std::min(smallestGain(k, 0), smallestGain(k, 1))};
}

/**
 * Levels within 2e-5 dB, or 1e-3 dB for float, whose RMS meter sums 9600
 * squares in single precision (measured error up to 4.4e-4 dB); gains as stored.
 */
template <typename T>
::testing::AssertionResult bandShows(const Meters::Band& actual, const Meters::Band& expected)
{
    const double absDb = std::is_same_v<T, float> ? 1e-3 : 2e-5;
    const double rel = 1e-6;
    auto result = isNear(actual.peak, expected.peak, absDb, rel);
    if (result)
        result = isNear(actual.rms, expected.rms, absDb, rel);
    if (result)
        result = isNear(actual.largest_gain, expected.largest_gain, 1e-7, 1e-7);
    if (result)
        result = isNear(actual.smallest_gain, expected.smallest_gain, 1e-7, 1e-7);
    return result;
}

// One engine configuration, together with the exact set of band records it is expected to change.
struct Layout
{
    const char* name;
    std::uint32_t internalChannels; ///< 3: centre/side
    std::uint32_t externalChannels;
    std::array<bool, 5> bandEnabled;
    std::vector<std::uint32_t> silenced; ///< record indices 3·band + group
    std::vector<Written> written;        ///< every record that leaves rest
};

// Positions count only enabled bands, so a record's position and its band (record / 3) can differ.
// In the stereo layout, band 2 (record 6) is silenced, leaving positions 0, 1, 3 and 4 written. In
// the centre/side layout, group 1 shows set 2 alone, group 2 combines sets 0 and 1, and group 0
// records stay at rest.
std::vector<Layout> layouts()
{
    using S = Source;
    return {
        {"mono left/right, LF MF HMF",
         1,
         1,
         {true, false, true, true, false},
         {},
         {{0, 0, S::copyFirst}, {6, 1, S::copyFirst}, {9, 2, S::copyFirst}}},
        {"stereo left/right, all bands, MF silenced",
         2,
         2,
         {true, true, true, true, true},
         {6},
         {{0, 0, S::combineFirstTwo},
          {3, 1, S::combineFirstTwo},
          {9, 3, S::combineFirstTwo},
          {12, 4, S::combineFirstTwo}}},
        {"centre/side, LMF MF HF, LMF centre and HF side silenced",
         3,
         2,
         {false, true, true, false, true},
         {4, 14, 6}, // 6 (MF LR) has no record to silence in centre/side
         {{5, 0, S::combineFirstTwo}, {7, 1, S::copyCentre}, {8, 1, S::combineFirstTwo}, {13, 2, S::copyCentre}}},
    };
}

template <typename T>
class FeedbackMgrTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mgr.create_meter_sets(hostRate, processingRate)); }

    // Silencing is only ever set to true here, never cleared.
    void configure(const Layout& layout)
    {
        for (std::uint32_t record : layout.silenced)
            mgr.set_silenced(record, true);

        input.clear();
        output.clear();
        for (std::uint32_t c = 0; c < layout.externalChannels; ++c)
        {
            // Channels are stored back to back: channel c starts at c·hostBlock. Each channel gets
            // its own amplitude so records cannot be mistaken for one another.
            const auto in = vq::test::sine<T>(hostBlock, 1000.0, hostRate, inputAmplitude(c));
            const auto out = vq::test::sine<T>(hostBlock, 1000.0, hostRate, outputAmplitude(c));
            input.insert(input.end(), in.begin(), in.end());
            output.insert(output.end(), out.begin(), out.end());
        }
        // Five positions are always allocated, even when fewer bands are enabled.
        bands.assign(5, std::vector<T>(layout.internalChannels * processingBlock));
        for (std::uint32_t k = 0; k < 5; ++k)
            for (std::uint32_t c = 0; c < layout.internalChannels; ++c)
                fillBand(k, c, 1.0);
    }

    void fillBand(std::uint32_t position, std::uint32_t channel, double scale)
    {
        T* samples = bands[position].data() + channel * processingBlock;
        const double a = scale * bandPeak(position, channel);
        samples[0] = static_cast<T>(a);
        for (std::size_t k = 1; k < processingBlock; ++k)
            samples[k] = static_cast<T>(k % 2 ? a / 2 : -a / 2);
    }

    /** One engine block's metering, in the order the engine runs it. */
    void meterBlock(const Layout& layout)
    {
        // The record is rested first, and each later step writes into it within the same block.
        mgr.rest_meters();
        ASSERT_TRUE(mgr.meter_input(vq::make_range<T>(input.data(), layout.externalChannels, hostBlock)));
        std::uint32_t position = 0;
        for (std::uint32_t b = 0; b < 5; ++b)
        {
            if (!layout.bandEnabled[b])
                continue;
            // Level sets are addressed by position, which counts only enabled bands.
            ASSERT_TRUE(mgr.meter_band(
                position, vq::make_range<T>(bands[position].data(), layout.internalChannels, processingBlock)));
            for (std::uint32_t c = 0; c < layout.internalChannels; ++c)
                mgr.set_gain_extremes(position, c, largestGain(position, c), smallestGain(position, c));
            ++position;
        }
        ASSERT_TRUE(mgr.meter_output(vq::make_range<T>(output.data(), layout.externalChannels, hostBlock)));
        // Band records are written last, after all level sets hold this block's readings.
        writeEnabledBands(layout);
    }

    /** The band write-out as the engine does it: every enabled band, its position counted from the lowest. */
    void writeEnabledBands(const Layout& layout)
    {
        std::uint32_t position = 0;
        for (std::uint32_t b = 0; b < 5; ++b)
            if (layout.bandEnabled[b])
                mgr.write_band_meters(b, position++, layout.internalChannels);
    }

    static double inputAmplitude(std::uint32_t channel) { return 0.5 / (1 + channel); }
    static double outputAmplitude(std::uint32_t channel) { return 0.2 / (1 + channel); }

    FeedbackMgr<T> mgr;
    std::vector<T> input;
    std::vector<T> output;
    std::vector<std::vector<T>> bands; ///< per engine position, channels back to back
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FeedbackMgrTest, SampleTypes);

TYPED_TEST(FeedbackMgrTest, CreatedAtRest)
{
    EXPECT_TRUE(allAtRest(this->mgr.meters()));
    for (std::uint32_t i = 0; i < FeedbackMgr<TypeParam>::levelSetCount; ++i)
    {
        EXPECT_EQ(this->mgr.level_set(i).largest_gain(), TypeParam(1));
        EXPECT_EQ(this->mgr.level_set(i).smallest_gain(), TypeParam(1));
    }
}

TYPED_TEST(FeedbackMgrTest, CreateFailsForHostRatesTheLoudnessMetersRefuse)
{
    // The manager must refuse host rates 0 and 2999, which the loudness meters refuse.
    for (std::uint32_t rate : {0u, 2999u})
    {
        FeedbackMgr<TypeParam> refused;
        EXPECT_FALSE(refused.create_meter_sets(rate, 96000)) << rate;
    }
}

TYPED_TEST(FeedbackMgrTest, MapsEveryReadingToItsRecord)
{
    for (const auto& layout : layouts())
    {
        SCOPED_TRACE(layout.name);
        // SetUp runs again for each layout, so each layout has its meter sets created anew before
        // it is metered.
        this->SetUp();
        this->configure(layout);
        // Four engine blocks fill the momentary window.
        for (int block = 0; block < 4; ++block)
            this->meterBlock(layout);
        const Meters& meters = this->mgr.meters();

        // Loudness entries 0 and 1 are input channels, and entries 2 and 3 are output channels.
        // Mono leaves the second of each pair at rest.
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            SCOPED_TRACE(::testing::Message() << "channel " << c);
            if (c >= layout.externalChannels)
            {
                EXPECT_TRUE(atRest(meters.loudness[c]));
                EXPECT_TRUE(atRest(meters.loudness[2 + c]));
                continue;
            }
            for (const auto& [entry, amplitude] :
                 {std::pair{c, this->inputAmplitude(c)}, std::pair{2 + c, this->outputAmplitude(c)}})
            {
                const auto& record = meters.loudness[entry];
                const double settled = static_cast<double>(vq::test::sineLoudness(amplitude, 1000.0L, hostRate));
                // The sine's samples miss its crest by up to 0.01 dB; the first block holds the filters' settling.
                EXPECT_TRUE(isNear(record.peak, 20.0 * std::log10(amplitude), 0.02, 1e-6)) << entry;
                EXPECT_TRUE(isNear(record.momentary, settled, 2e-3, 1e-6)) << entry;
                // The 3 s short-term window holds 4 of its 30 blocks, so its power is scaled by
                // 4/30: 10·log10(7.5) = 8.75 dB below the settled level.
                EXPECT_TRUE(isNear(record.short_term, settled - 10.0 * std::log10(30.0 / 4.0), 2e-3, 1e-6)) << entry;
                EXPECT_TRUE(isNear(record.integrated, settled, 2e-3, 1e-6)) << entry;
            }
        }

        // Every record not listed as written, including silenced ones and unused groups, must
        // still be at rest.
        std::vector<bool> written(15, false);
        for (const auto& entry : layout.written)
        {
            EXPECT_TRUE(bandShows<TypeParam>(meters.bands[entry.record], expectedBand(entry)))
                << "band record " << entry.record;
            written[entry.record] = true;
        }
        for (std::uint32_t record = 0; record < 15; ++record)
        {
            if (!written[record])
            {
                EXPECT_TRUE(atRest(meters.bands[record])) << "band record " << record;
            }
        }
    }
}

TYPED_TEST(FeedbackMgrTest, RestingTheRecordKeepsTheReadings)
{
    const Layout layout = layouts()[1];
    this->configure(layout);
    this->meterBlock(layout);
    // Resting clears only the published record, not the level sets behind it.
    this->mgr.rest_meters();
    EXPECT_TRUE(allAtRest(this->mgr.meters()));

    // The held readings are still there; only the gain extremes went back to 1.
    this->writeEnabledBands(layout);
    Meters::Band expected = expectedBand({0, 0, Source::combineFirstTwo});
    // The sets still hold their peak and rms readings after resting, but their gain extremes are
    // back at unity, so rewriting shows the old levels with gains of 1.
    expected.largest_gain = expected.smallest_gain = 1.0f;
    EXPECT_TRUE(bandShows<TypeParam>(this->mgr.meters().bands[0], expected));
}

TYPED_TEST(FeedbackMgrTest, ResetStartsEveryReadingAfresh)
{
    const Layout layout = layouts()[2];
    this->configure(layout);
    for (int block = 0; block < 3; ++block)
        this->meterBlock(layout);

    // Unlike rest_meters, reset also clears the level sets themselves, as the checks below show.
    this->mgr.reset();
    EXPECT_TRUE(allAtRest(this->mgr.meters()));
    for (std::uint32_t i = 0; i < FeedbackMgr<TypeParam>::levelSetCount; ++i)
    {
        const auto& set = this->mgr.level_set(i);
        EXPECT_EQ(set.peak_db(), -std::numeric_limits<TypeParam>::infinity());
        EXPECT_EQ(set.rms_db(), -std::numeric_limits<TypeParam>::infinity());
        EXPECT_EQ(set.largest_gain(), TypeParam(1));
        EXPECT_EQ(set.smallest_gain(), TypeParam(1));
    }
    this->writeEnabledBands(layout);
    EXPECT_TRUE(allAtRest(this->mgr.meters()));

    // Quieter band signals show at once: no hold is carried over the reset.
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint32_t c = 0; c < 3; ++c)
            this->fillBand(k, c, 0.25);
    this->meterBlock(layout);
    const double quieter = 20.0 * std::log10(0.25);
    EXPECT_TRUE(
        isNear(this->mgr.meters().bands[7].peak, expectedBand({7, 1, Source::copyCentre}).peak + quieter, 2e-5, 1e-6));
    // A single block after the reset: one of four momentary slots.
    const auto& inputRecord = this->mgr.meters().loudness[0];
    // The integrated level over a single block equals that block's loudness. The momentary level
    // averages four slots with only one filled, which puts it 10·log10(4) ≈ 6.02 dB lower.
    EXPECT_TRUE(isNear(inputRecord.momentary, inputRecord.integrated - 10.0 * std::log10(4.0), 1e-4, 1e-6));
}

TYPED_TEST(FeedbackMgrTest, CombinedRmsIsThePowerMean)
{
    using T = TypeParam;
    FeedbackMgr<T>& feedback = this->mgr;
    // 10^(−0.3) ≈ 0.501, an amplitude of −6 dB.
    const double minusSix = std::pow(10.0, -6.0 / 20.0);

    struct Case
    {
        const char* name;
        double secondAmplitude;
        double rmsDb;
    };
    const Case cases[] = {
        {"-6 dB and silence", 0.0, 20.0 * std::log10(std::sqrt(0.5 * std::pow(10.0, -0.6)))},
        {"equal readings", minusSix, -6.0},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        std::vector<T> band(2 * 64);
        for (std::size_t k = 0; k < 64; ++k)
        {
            // With constant magnitude and alternating sign, the mean square is exactly amplitude²
            // and the peak is exactly amplitude.
            band[k] = static_cast<T>(k % 2 ? minusSix : -minusSix);
            band[64 + k] = static_cast<T>(k % 2 ? testCase.secondAmplitude : -testCase.secondAmplitude);
        }
        feedback.reset();
        ASSERT_TRUE(feedback.meter_band(0, vq::make_range<T>(band.data(), 2, 64)));
        // Band 0 at position 0 writes group 0, record 0, which combines both channels' sets.
        feedback.write_band_meters(0, 0, 2); // LF, stereo left/right
        EXPECT_TRUE(isNear(feedback.meters().bands[0].rms, testCase.rmsDb, 1e-5, 1e-6));
        EXPECT_TRUE(isNear(feedback.meters().bands[0].peak, -6.0, 1e-5, 1e-6));
    }
}

TYPED_TEST(FeedbackMgrTest, RefusesChannelAndBandCountsBeyondItsSets)
{
    using T = TypeParam;
    std::vector<T> samples(4 * 100, T(0.5));
    FeedbackMgr<T>& feedback = this->mgr;
    // Up to two external channels, positions 0 to 4 and three internal channels are accepted. Each
    // refused call must leave every record at rest.
    EXPECT_FALSE(feedback.meter_input(vq::make_range<T>(samples.data(), 3, 100)));
    EXPECT_FALSE(feedback.meter_output(vq::make_range<T>(samples.data(), 3, 100)));
    EXPECT_FALSE(feedback.meter_band(5, vq::make_range<T>(samples.data(), 1, 100)));
    EXPECT_FALSE(feedback.meter_band(0, vq::make_range<T>(samples.data(), 4, 100)));
    EXPECT_TRUE(allAtRest(feedback.meters()));
    // The limits themselves are accepted: position 4 with three channels, and an empty range with
    // zero channels.
    EXPECT_TRUE(feedback.meter_band(4, vq::make_range<T>(samples.data(), 3, 100)));
    EXPECT_TRUE(feedback.meter_input(vq::make_range<T>(samples.data(), 0, 100)));
}

// The engine meters its input and output loudness in one call, the weightings side by side: the
// records have the bits of meter_input followed by meter_output, mono and stereo, until and after
// a block length differs between the two (then they run one after the other).
TYPED_TEST(FeedbackMgrTest, InputAndOutputTogetherReadAsOneAfterTheOther)
{
    using T = TypeParam;
    // One second of signal per channel, metered in consecutive pieces.
    constexpr std::size_t length = hostRate;
    for (const std::uint32_t channels : {1u, 2u})
    {
        SCOPED_TRACE(::testing::Message() << channels << " channels");
        FeedbackMgr<T> separate, together;
        ASSERT_TRUE(separate.create_meter_sets(hostRate, processingRate));
        ASSERT_TRUE(together.create_meter_sets(hostRate, processingRate));
        std::vector<T> inputSignal = vq::test::whiteNoise<T>(channels * length, 61, 0.5);
        std::vector<T> outputSignal = vq::test::whiteNoise<T>(channels * length, 62, 0.25);
        std::size_t start = 0;
        for (const std::size_t n : vq::test::randomSplits(length, 63, 1, 3000))
        {
            // One call in twenty meters one sample less of the output.
            const std::size_t outputLength = n > 1 && n % 20 == 0 ? n - 1 : n;
            vq::AudioRange<T> in, out;
            in.channelCount = out.channelCount = channels;
            in.sampleCount = n;
            out.sampleCount = outputLength;
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                in.channel[c] = inputSignal.data() + c * length + start;
                // The output pointer still advances by the input's n, so the omitted sample is
                // skipped, not carried into the next call.
                out.channel[c] = outputSignal.data() + c * length + start;
            }
            ASSERT_TRUE(separate.meter_input(in));
            ASSERT_TRUE(separate.meter_output(out));
            ASSERT_TRUE(together.meter_input_and_output(in, out));
            for (std::uint32_t i = 0; i < 4; ++i)
            {
                const Meters::Loudness& e = separate.meters().loudness[i];
                const Meters::Loudness& a = together.meters().loudness[i];
                // The joint path must match the separate calls bit for bit, so the comparison uses
                // == rather than a tolerance.
                ASSERT_TRUE(a.peak == e.peak && a.momentary == e.momentary && a.short_term == e.short_term &&
                            a.integrated == e.integrated)
                    << "entry " << i << " at " << start;
            }
            start += n;
        }
        // A check that the output noise actually reached the integrated meter.
        EXPECT_GT(together.meters().loudness[2].integrated, -40.0f);
    }
}

TYPED_TEST(FeedbackMgrTest, MeteringAllocatesNothing)
{
    for (const auto& layout : layouts())
    {
        SCOPED_TRACE(layout.name);
        this->configure(layout);
        // Allocations are counted from the counter's construction, after configure has filled the
        // signal vectors.
        const vq::test::AllocationCounter counter;
        for (int block = 0; block < 12; ++block)
            this->meterBlock(layout);
        const auto host = vq::make_range<TypeParam>(this->input.data(), layout.externalChannels, hostBlock);
        // The same host block serves as both input and output.
        EXPECT_TRUE(this->mgr.meter_input_and_output(host, host));
        for (std::uint32_t b = 0; b < 5; ++b)
            this->mgr.write_band_meters(b, b, layout.internalChannels);
        this->mgr.rest_meters();
        this->mgr.reset();
        EXPECT_EQ(counter.allocations(), 0u);
    }
}

} // namespace
