/*
 * Checks how set_dynamic turns a Dynamic record into engine state, for float and double engines.
 * It covers decibel-to-linear conversion, which user band and channel set feeds each engine band
 * and internal channel, and silenced flags. It also checks what a rejected record leaves behind.
 * Each test builds a real engine through engineFor and applies records from distinctRecord, where
 * every band and set carries its own seed. It then reads back controls(), band_states() and
 * feedback(). A record is applied in order and stops at the first failing check, so rejections are
 * tested by what the earlier writes left.
 */
#include "EngineHarness.h"
#include "support/AllocationCounter.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/Processor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Dynamic;

template <typename T>
class SetDynamicTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SetDynamicTest, SampleTypes);

/** A real engine at 48 kHz, quality 1, with the given channels, topology and band flags (LF = bit 0). */
template <typename T>
std::shared_ptr<vq::orvane::v3::Processor<T>> engineFor(std::int32_t channels, std::int32_t topology,
                                                        std::uint8_t enabledMask = 0x1f)
{
    // Bit b of the mask enables user band b; a cleared bit removes that band from band_states(),
    // as the four-band case below shows.
    vq::test::Static record = vq::test::engineRecord(48000, 1, channels, enabledMask);
    record.topology = topology;
    return vq::test::buildTyped<T>(record);
}

template <typename T>
double relativeTolerance()
{
    // The float bound covers a float engine's rounding; double results must match the reference to
    // near machine precision.
    return std::is_same<T, float>::value ? 2e-6 : 1e-14;
}

// For seed 1.25 this gives a −1.25 dB volume, attack 11.25–21.25 ms, release 31.25–41.25 ms, ratio
// 3.25 and threshold −11.25 dB.
Dynamic::ChannelSet channelSet(float seed)
{
    Dynamic::ChannelSet set{};
    set.volumeDb = -seed;
    set.attackMinMs = 10.0f + seed;
    set.attackMaxMs = 20.0f + seed;
    set.releaseMinMs = 30.0f + seed;
    set.releaseMaxMs = 40.0f + seed;
    set.ratio = 2.0f + seed;
    set.thresholdDb = -10.0f - seed;
    return set;
}

// Every set of every band distinct, so a value read from the wrong set shows.
Dynamic distinctRecord()
{
    // The seed is b for lr, b + 0.25 for centre and b + 0.5 for side. Every band gets a −1 dB
    // trim, which the volume checks add to −seed.
    Dynamic record{};
    record.inputGainDb = -3.0f;
    record.outputGainDb = 2.0f;
    for (int b = 0; b < 5; ++b)
    {
        record.bands[b].lr = channelSet(float(b));
        record.bands[b].centre = channelSet(float(b) + 0.25f);
        record.bands[b].side = channelSet(float(b) + 0.5f);
        record.bands[b].trimDb = -1.0f;
    }
    record.detection = 0.5f;
    record.channelLink = 0.25f;
    record.weighting = 0.75f;
    record.parallel = 1;
    record.autoGain = 1;
    record.bypass = 1;
    return record;
}

double linear(double db)
{
    // This reference has no floor, so it is used only where the engine's result is non-zero; −20
    // dB gives 0.1.
    return std::pow(10.0, db / 20.0);
}

TYPED_TEST(SetDynamicTest, ConvertsDecibelsToLinearFactors)
{
    using T = TypeParam;
    auto engine = engineFor<T>(2, 0);
    struct Case
    {
        float db;
        double expected;
    };
    // At −144 dB and below, including −infinity, the factor is 0. At −143 dB it is still
    // 10^(−143/20) = 10^(−7.15).
    const Case cases[] = {
        {-std::numeric_limits<float>::infinity(), 0.0},
        {-200.0f, 0.0},
        {-144.0f, 0.0},
        {-143.0f, std::pow(10.0, -7.15)},
        {-20.0f, 0.1},
        {0.0f, 1.0},
        {6.0f, linear(6.0)},
    };
    for (const Case& c : cases)
    {
        Dynamic record = distinctRecord();
        // Both gains take the same level, so each case checks both conversions.
        record.inputGainDb = c.db;
        record.outputGainDb = c.db;
        ASSERT_TRUE(engine->set_dynamic(record));
        const auto& controls = engine->controls();
        EXPECT_TRUE(vq::test::isNear(controls.inputGain.cur, c.expected, 0.0, relativeTolerance<T>())) << c.db;
        EXPECT_TRUE(vq::test::isNear(controls.outputGain.cur, c.expected, 0.0, relativeTolerance<T>())) << c.db;
    }
    EXPECT_GT(engine->controls().inputGain.cur, T(0)); // −143 dB is a tiny factor, not 0
}

TYPED_TEST(SetDynamicTest, PicksTheChannelGroupOfEveryInternalChannel)
{
    using T = TypeParam;
    struct Case
    {
        std::int32_t channels;
        std::int32_t topology;
        std::vector<float> setOffset; // 0 lr, 0.25 centre, 0.5 side, per internal channel
    };
    // Mono has one lr channel and plain stereo has two. Stereo with topology 1 has three: two from
    // the side set, then one from the centre set.
    const Case cases[] = {{1, 0, {0.0f}}, {2, 0, {0.0f, 0.0f}}, {2, 1, {0.5f, 0.5f, 0.25f}}};
    for (const Case& c : cases)
    {
        // LMF disabled: engine band 1 is the user's MF.
        auto engine = engineFor<T>(c.channels, c.topology, 0b11101);
        // With LMF cleared, four engine bands remain; userBand below maps them back to user bands
        // 0, 2, 3 and 4.
        ASSERT_EQ(engine->band_states().size(), 4u);
        const Dynamic record = distinctRecord();
        // The count covers only the set_dynamic call, which must not allocate.
        const vq::test::AllocationCounter counter;
        ASSERT_TRUE(engine->set_dynamic(record));
        EXPECT_EQ(counter.allocations(), 0u);

        const int userBand[4] = {0, 2, 3, 4};
        for (std::uint32_t j = 0; j < 4; ++j)
        {
            const auto& state = engine->band_states()[j];
            ASSERT_EQ(state.channels(), c.setOffset.size());
            EXPECT_EQ(state.link_ramp().cur, T(0.25f));
            EXPECT_EQ(state.weighting_ramp().cur, T(0.75f));
            EXPECT_TRUE(state.auto_gain());
            for (std::size_t i = 0; i < c.setOffset.size(); ++i)
            {
                // Example: engine band 1 (user band 2) on centre channel 2 has seed 2.25. That
                // gives inverse ratio 1/4.25, threshold 10^(−12.25/20) and, after the −1 dB trim,
                // volume 10^(−3.25/20).
                const float seed = float(userBand[j]) + c.setOffset[i];
                const auto& d = state.detector_channels()[i];
                EXPECT_EQ(d.attackMinMs, T(10.0f + seed));
                EXPECT_EQ(d.attackMaxMs, T(20.0f + seed));
                EXPECT_EQ(d.releaseMinMs, T(30.0f + seed));
                EXPECT_EQ(d.releaseMaxMs, T(40.0f + seed));
                EXPECT_TRUE(vq::test::isNear(d.inverseRatioCur, 1.0 / (2.0 + seed), 0.0, relativeTolerance<T>()));
                EXPECT_TRUE(vq::test::isNear(d.thresholdCur, linear(-10.0 - seed), 0.0, relativeTolerance<T>()));
                // The volume combines the set volume and the band trim, and its check allows four
                // times the usual tolerance.
                EXPECT_TRUE(
                    vq::test::isNear(state.volume_ramps()[i].cur, linear(-seed - 1.0), 0.0, 4 * relativeTolerance<T>()))
                    << "band " << j << " channel " << i;
                EXPECT_EQ(state.volume_ramps()[i].prev, T(0)); // only current halves are written
            }
        }
        const auto& controls = engine->controls();
        EXPECT_EQ(controls.detection, T(0.5f));
        EXPECT_TRUE(controls.parallel.cur);
        EXPECT_TRUE(controls.bypass.cur);
        // Switches, like the volume ramps, get only their current half written, so prev stays
        // false.
        EXPECT_FALSE(controls.parallel.prev);
    }
}

TYPED_TEST(SetDynamicTest, SilencedSetsGiveGainZeroAndAllFlagsAreCopied)
{
    using T = TypeParam;
    // Only LF, LMF and MF are enabled, so user band 4 has no engine band.
    auto engine = engineFor<T>(2, 0, 0b00111);
    Dynamic record = distinctRecord();
    record.bands[1].lr.silenced = 1;
    record.bands[4].side.silenced = 1; // a disabled band: its flag is copied all the same
    // −infinity stays −infinity after the trim, so this volume is exactly 0 without any silenced
    // flag.
    record.bands[0].lr.volumeDb = -std::numeric_limits<float>::infinity();
    ASSERT_TRUE(engine->set_dynamic(record));
    const auto& bands = engine->band_states();
    EXPECT_EQ(bands[1].volume_ramps()[0].cur, T(0));
    EXPECT_EQ(bands[1].volume_ramps()[1].cur, T(0));
    EXPECT_EQ(bands[0].volume_ramps()[0].cur, T(0));
    // Silencing zeroes only the volume; the detector still takes ratio 3 from seed 1.
    EXPECT_TRUE(vq::test::isNear(bands[1].detector_channels()[0].inverseRatioCur, 1.0 / 3.0, 0.0, 1e-6));
    // Feedback holds one flag per band and set, 5 × 3 = 15, at index 3 × band + set (lr 0, centre
    // 1, side 2). Band 1 lr is 3 and band 4 side is 14.
    for (std::uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(engine->feedback().silenced(i), i == 3 || i == 14) << i;
}

// A rejected record is applied up to the failing check: what each rejection leaves.
TYPED_TEST(SetDynamicTest, RejectedRecordsApplyUpToTheFailingCheck)
{
    using T = TypeParam;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum class Reached
    {
        nothing,        // rejected before the engine changed
        detectionOnly,  // detection stored, no band touched
        secondBandTimes // band 0 complete; band 1 link and channel 0; channel 1 times only
    };
    struct Case
    {
        std::string name;
        std::function<void(Dynamic&)> change;
        std::uint8_t enabledMask; // LF, LMF, MF; none: the engine's one band has no settings
        Reached reached;
    };
    const std::vector<Case> cases = {
        {"detection above 1", [](Dynamic& r) { r.detection = std::nextafter(1.0f, 2.0f); }, 0b00111, Reached::nothing},
        {"detection below 0", [](Dynamic& r) { r.detection = -1e-7f; }, 0b00111, Reached::nothing},
        {"detection NaN", [nan](Dynamic& r) { r.detection = nan; }, 0b00111, Reached::nothing},
        {"no enabled band", [](Dynamic&) {}, 0, Reached::detectionOnly},
        {"ratio 0", [](Dynamic& r) { r.bands[1].lr.ratio = 0.0f; }, 0b00111, Reached::secondBandTimes},
        {"ratio NaN", [nan](Dynamic& r) { r.bands[1].lr.ratio = nan; }, 0b00111, Reached::secondBandTimes},
        {"threshold -144 dB", [](Dynamic& r) { r.bands[1].lr.thresholdDb = -144.0f; }, 0b00111,
         Reached::secondBandTimes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = engineFor<T>(2, 0, c.enabledMask);
        // Zero detection, link and weighting, flags off, 1 ms times, ratio 1 and 0 dB levels all
        // differ from distinctRecord, so any write by the rejected record shows.
        const Dynamic baseline = [] {
            Dynamic r{};
            for (auto& band : r.bands)
                band.lr = band.centre = band.side = Dynamic::ChannelSet{0.0f, 1, 1, 1, 1, 1.0f, 0.0f, 0};
            return r;
        }();
        // With no enabled band even this baseline is refused, so that case starts from start-up
        // state.
        ASSERT_EQ(engine->set_dynamic(baseline), c.enabledMask != 0);
        const auto before = engine->band_states();
        const auto& controls = engine->controls();
        const T inputGainBefore = controls.inputGain.cur;

        Dynamic record = distinctRecord();
        // If this flag were copied, feedback would show it; every rejection must keep all 15 flags
        // clear.
        record.bands[2].lr.silenced = 1;
        c.change(record); // the lr set drives both channels: a bad value fails at channel 0
        EXPECT_FALSE(engine->set_dynamic(record));

        // Engine-level flags, gains and silenced flags keep their previous values on every rejection.
        EXPECT_FALSE(controls.parallel.cur);
        EXPECT_FALSE(controls.bypass.cur);
        EXPECT_EQ(controls.inputGain.cur, inputGainBefore);
        for (std::uint32_t i = 0; i < 15; ++i)
            EXPECT_FALSE(engine->feedback().silenced(i)) << i;

        // Detection is stored once its range check passes, before any band, so only the range
        // failures keep the baseline 0.
        EXPECT_EQ(controls.detection, c.reached == Reached::nothing ? T(0) : T(0.5f));
        const auto& band0 = engine->band_states()[0];
        // If no band was reached, band 0 must still equal the snapshot taken before the rejected
        // call.
        if (c.reached != Reached::secondBandTimes)
        {
            EXPECT_EQ(band0.link_ramp().cur, before[0].link_ramp().cur);
            EXPECT_EQ(band0.detector_channels()[0].attackMinMs, before[0].detector_channels()[0].attackMinMs);
            EXPECT_EQ(band0.volume_ramps()[0].cur, before[0].volume_ramps()[0].cur);
            continue;
        }
        const auto& band1 = engine->band_states()[1];
        const auto& band2 = engine->band_states()[2];
        // Band 0 was applied whole: its weighting, channel 1's seed-0 times, and a volume of
        // 10^(−1/20) instead of 1.
        EXPECT_EQ(band0.weighting_ramp().cur, T(0.75f));
        EXPECT_EQ(band0.detector_channels()[1].attackMinMs, T(10.0f));
        EXPECT_NE(band0.volume_ramps()[1].cur, before[0].volume_ramps()[1].cur);
        // Band 1 took its link and channel 0's times, 11 ms for seed 1, then failed at channel 0's
        // ratio or threshold. Its remaining fields and band 2 keep their baseline values.
        EXPECT_EQ(band1.link_ramp().cur, T(0.25f));
        EXPECT_EQ(band1.detector_channels()[0].attackMinMs, T(11.0f)); // times of the failing channel are copied
        EXPECT_EQ(band1.detector_channels()[0].inverseRatioCur, before[1].detector_channels()[0].inverseRatioCur);
        EXPECT_EQ(band1.detector_channels()[0].thresholdCur, before[1].detector_channels()[0].thresholdCur);
        EXPECT_EQ(band1.detector_channels()[1].attackMinMs,
                  before[1].detector_channels()[1].attackMinMs); // not reached
        EXPECT_EQ(band1.weighting_ramp().cur, before[1].weighting_ramp().cur);
        EXPECT_EQ(band1.volume_ramps()[0].cur, before[1].volume_ramps()[0].cur);
        EXPECT_EQ(band2.detector_channels()[0].attackMinMs, before[2].detector_channels()[0].attackMinMs);
    }
}

// A record with the bits of the last one applied whole leaves the engine as it is; after a rejected
// record (applied in part) the same record is applied again in full.
TYPED_TEST(SetDynamicTest, TheLastRecordIsAppliedAgainAfterARejectedOne)
{
    using T = TypeParam;
    auto engine = engineFor<T>(2, 0);
    const Dynamic record = distinctRecord();
    ASSERT_TRUE(engine->set_dynamic(record));
    // A repeat of the accepted record is accepted and leaves the same values.
    ASSERT_TRUE(engine->set_dynamic(record));
    const auto& band0 = engine->band_states()[0];
    EXPECT_EQ(band0.detector_channels()[0].attackMinMs, T(10.0f));
    EXPECT_EQ(engine->controls().detection, T(0.5f));

    Dynamic rejected = record;
    rejected.detection = 0.125f;
    rejected.bands[0].lr.attackMinMs = 17.0f;
    // Ratio 0 fails at band 1, after detection 0.125 and band 0's 17 ms attack were written.
    rejected.bands[1].lr.ratio = 0.0f;
    EXPECT_FALSE(engine->set_dynamic(rejected));
    ASSERT_EQ(band0.detector_channels()[0].attackMinMs, T(17.0f)); // band 0 came before the failing check

    // Although this record equals the last accepted one, it must be applied in full, overwriting
    // the partial writes; otherwise band 0 would keep 17 ms.
    EXPECT_TRUE(engine->set_dynamic(record));
    EXPECT_EQ(band0.detector_channels()[0].attackMinMs, T(10.0f));
    EXPECT_EQ(engine->controls().detection, T(0.5f));
}

// An engine built from a record without any enabled band has one band (the whole spectrum) but no
// band settings: every record is refused after the detection is stored, and the band keeps its
// start-up settings.
TYPED_TEST(SetDynamicTest, AnEngineWithoutEnabledBandsRejectsEveryRecord)
{
    using T = TypeParam;
    auto engine = engineFor<T>(2, 0, 0);
    ASSERT_EQ(engine->band_states().size(), 1u);
    EXPECT_FALSE(engine->set_dynamic(distinctRecord()));
    // Detection is written before the missing band settings are found.
    EXPECT_EQ(engine->controls().detection, T(0.5f));
    EXPECT_EQ(engine->band_states()[0].link_ramp().cur, T(0));
    EXPECT_EQ(engine->band_states()[0].detector_channels()[0].attackMinMs, T(0));
}

TYPED_TEST(SetDynamicTest, DetectionZeroAndOneAreAccepted)
{
    using T = TypeParam;
    auto engine = engineFor<T>(2, 0);
    // Both ends of the range are accepted, unlike the values just outside them that were rejected
    // above.
    for (float detection : {0.0f, 1.0f})
    {
        Dynamic record = distinctRecord();
        record.detection = detection;
        EXPECT_TRUE(engine->set_dynamic(record));
        EXPECT_EQ(engine->controls().detection, T(detection));
    }
}

} // namespace
