#include "ShellDouble.h"
#include "support/AllocationCounter.h"
#include "support/Tolerance.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Dynamic;

template <typename T>
class SetDynamicTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SetDynamicTest, SampleTypes);

template <typename T>
double relativeTolerance()
{
    return std::is_same<T, float>::value ? 2e-6 : 1e-14;
}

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
    return std::pow(10.0, db / 20.0);
}

TYPED_TEST(SetDynamicTest, ConvertsDecibelsToLinearFactors)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0), 5);
    ASSERT_NE(shell, nullptr);
    struct Case
    {
        float db;
        double expected;
    };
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
        record.inputGainDb = c.db;
        record.outputGainDb = c.db;
        ASSERT_TRUE(shell->set_dynamic(record));
        EXPECT_TRUE(vq::test::isNear(shell->inputGainCur, c.expected, 0.0, relativeTolerance<T>())) << c.db;
        EXPECT_TRUE(vq::test::isNear(shell->outputGainCur, c.expected, 0.0, relativeTolerance<T>())) << c.db;
    }
    EXPECT_GT(shell->inputGainCur, T(0)); // −143 dB is a tiny factor, not 0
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
    const Case cases[] = {{1, 0, {0.0f}}, {2, 0, {0.0f, 0.0f}}, {2, 1, {0.5f, 0.5f, 0.25f}}};
    for (const Case& c : cases)
    {
        // LMF disabled: engine band 1 is the user's MF.
        auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(c.channels, c.topology, 0b11101), 4);
        ASSERT_NE(shell, nullptr);
        const Dynamic record = distinctRecord();
        const vq::test::AllocationCounter counter;
        ASSERT_TRUE(shell->set_dynamic(record));
        EXPECT_EQ(counter.allocations(), 0u);

        const int userBand[4] = {0, 2, 3, 4};
        for (std::uint32_t j = 0; j < 4; ++j)
        {
            const auto& state = shell->bandStates[j];
            EXPECT_EQ(state.linkCur, T(0.25f));
            EXPECT_EQ(state.weightingCur, T(0.75f));
            EXPECT_TRUE(state.autoGain);
            for (std::size_t i = 0; i < c.setOffset.size(); ++i)
            {
                const float seed = float(userBand[j]) + c.setOffset[i];
                const auto& d = state.detectors[i];
                EXPECT_EQ(d.attackMinMs, T(10.0f + seed));
                EXPECT_EQ(d.attackMaxMs, T(20.0f + seed));
                EXPECT_EQ(d.releaseMinMs, T(30.0f + seed));
                EXPECT_EQ(d.releaseMaxMs, T(40.0f + seed));
                EXPECT_TRUE(vq::test::isNear(d.inverseRatioCur, 1.0 / (2.0 + seed), 0.0, relativeTolerance<T>()));
                EXPECT_TRUE(vq::test::isNear(d.thresholdCur, linear(-10.0 - seed), 0.0, relativeTolerance<T>()));
                EXPECT_TRUE(
                    vq::test::isNear(state.volumes[i].cur, linear(-seed - 1.0), 0.0, 4 * relativeTolerance<T>()))
                    << "band " << j << " channel " << i;
                EXPECT_EQ(state.volumes[i].prev, T(0)); // only current halves are written
            }
        }
        EXPECT_EQ(shell->detection, T(0.5f));
        EXPECT_TRUE(shell->parallelCur);
        EXPECT_TRUE(shell->bypassCur);
        EXPECT_FALSE(shell->parallelPrev);
    }
}

TYPED_TEST(SetDynamicTest, SilencedSetsGiveGainZeroAndAllFlagsAreCopied)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0, 0b00111), 3);
    ASSERT_NE(shell, nullptr);
    Dynamic record = distinctRecord();
    record.bands[1].lr.silenced = 1;
    record.bands[4].side.silenced = 1; // a disabled band: its flag is copied all the same
    record.bands[0].lr.volumeDb = -std::numeric_limits<float>::infinity();
    ASSERT_TRUE(shell->set_dynamic(record));
    EXPECT_EQ(shell->bandStates[1].volumes[0].cur, T(0));
    EXPECT_EQ(shell->bandStates[1].volumes[1].cur, T(0));
    EXPECT_EQ(shell->bandStates[0].volumes[0].cur, T(0));
    EXPECT_TRUE(vq::test::isNear(shell->bandStates[1].detectors[0].inverseRatioCur, 1.0 / 3.0, 0.0, 1e-6));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(shell->silenced[i], i == 3 || i == 14) << i;
}

// A rejected record is applied up to the failing check: what each rejection leaves.
TYPED_TEST(SetDynamicTest, RejectedRecordsApplyUpToTheFailingCheck)
{
    using T = TypeParam;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum class Reached
    {
        nothing,        // rejected before the core changed
        detectionOnly,  // detection stored, no band touched
        secondBandTimes // band 0 complete; band 1 link and channel 0; channel 1 times only
    };
    struct Case
    {
        std::string name;
        std::function<void(Dynamic&)> change;
        std::uint32_t engineBands;             // 3 = as enabled
        std::uint32_t detectorChannelsOfBand1; // 2 = as the layout
        Reached reached;
    };
    const std::vector<Case> cases = {
        {"detection above 1", [](Dynamic& r) { r.detection = std::nextafter(1.0f, 2.0f); }, 3, 2, Reached::nothing},
        {"detection below 0", [](Dynamic& r) { r.detection = -1e-7f; }, 3, 2, Reached::nothing},
        {"detection NaN", [nan](Dynamic& r) { r.detection = nan; }, 3, 2, Reached::nothing},
        {"band count", [](Dynamic&) {}, 4, 2, Reached::detectionOnly},
        {"ratio 0", [](Dynamic& r) { r.bands[1].lr.ratio = 0.0f; }, 3, 2, Reached::secondBandTimes},
        {"ratio NaN", [nan](Dynamic& r) { r.bands[1].lr.ratio = nan; }, 3, 2, Reached::secondBandTimes},
        {"threshold -144 dB", [](Dynamic& r) { r.bands[1].lr.thresholdDb = -144.0f; }, 3, 2, Reached::secondBandTimes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0, 0b00111), c.engineBands);
        ASSERT_NE(shell, nullptr);
        const Dynamic baseline = [] {
            Dynamic r{};
            for (auto& band : r.bands)
                band.lr = band.centre = band.side = Dynamic::ChannelSet{0.0f, 1, 1, 1, 1, 1.0f, 0.0f, 0};
            return r;
        }();
        ASSERT_EQ(shell->set_dynamic(baseline), c.engineBands == 3);
        const auto before = shell->bandStates;

        const T inputGainBefore = shell->inputGainCur;

        Dynamic record = distinctRecord();
        c.change(record); // the lr set drives both channels: a bad value fails at channel 0
        EXPECT_FALSE(shell->set_dynamic(record));

        // The shell always holds the new record.
        EXPECT_TRUE(shell->pendingParallel);
        EXPECT_TRUE(shell->pendingBypass);
        EXPECT_TRUE(vq::test::isNear(shell->pendingInputGain, linear(-3.0), 0.0, relativeTolerance<T>()));
        // Engine-level flags, gains and silenced flags keep their previous values on every rejection.
        EXPECT_FALSE(shell->parallelCur);
        EXPECT_FALSE(shell->bypassCur);
        EXPECT_EQ(shell->inputGainCur, inputGainBefore);

        EXPECT_EQ(shell->detection, c.reached == Reached::nothing ? T(0) : T(0.5f));
        const auto& band0 = shell->bandStates[0];
        const auto& band1 = shell->bandStates[1];
        const auto& band2 = shell->bandStates[2];
        if (c.reached != Reached::secondBandTimes)
        {
            EXPECT_EQ(band0.linkCur, before[0].linkCur);
            EXPECT_EQ(band0.detectors[0].attackMinMs, before[0].detectors[0].attackMinMs);
            EXPECT_EQ(band0.volumes[0].cur, before[0].volumes[0].cur);
            continue;
        }
        EXPECT_EQ(band0.weightingCur, T(0.75f));
        EXPECT_EQ(band0.detectors[1].attackMinMs, T(10.0f));
        EXPECT_NE(band0.volumes[1].cur, before[0].volumes[1].cur);
        EXPECT_EQ(band1.linkCur, T(0.25f));
        EXPECT_EQ(band1.detectors[0].attackMinMs, T(11.0f)); // times of the failing channel are copied
        EXPECT_EQ(band1.detectors[0].inverseRatioCur, before[1].detectors[0].inverseRatioCur);
        EXPECT_EQ(band1.detectors[0].thresholdCur, before[1].detectors[0].thresholdCur);
        EXPECT_EQ(band1.detectors[1].attackMinMs, before[1].detectors[1].attackMinMs); // never reached
        EXPECT_EQ(band1.weightingCur, before[1].weightingCur);
        EXPECT_EQ(band1.volumes[0].cur, before[1].volumes[0].cur);
        EXPECT_EQ(band2.detectors[0].attackMinMs, before[2].detectors[0].attackMinMs);
    }
}

TYPED_TEST(SetDynamicTest, ChannelCountMismatchIsRejectedAtThatBand)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(1, 0, 0b00011), 2);
    ASSERT_NE(shell, nullptr);
    shell->bandStates[1].channels = 2;
    shell->bandStates[1].detectors.resize(2);
    Dynamic record = distinctRecord();
    EXPECT_FALSE(shell->set_dynamic(record));
    EXPECT_EQ(shell->bandStates[0].linkCur, T(0.25f));
    EXPECT_EQ(shell->bandStates[1].linkCur, T(0));
    EXPECT_FALSE(shell->bypassCur);
}

// A band whose staged gains, or whose volume pairs, do not cover every internal channel is
// rejected at that band after its link, times, ratios, thresholds and weighting are in, before
// its volumes; the engine-level values keep their previous state.
TYPED_TEST(SetDynamicTest, GainCountMismatchIsRejectedAtThatBand)
{
    using T = TypeParam;
    for (const bool shortGains : {true, false})
    {
        SCOPED_TRACE(shortGains ? "one staged gain for two channels" : "one volume pair for two channels");
        auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0, 0b00111), 3);
        ASSERT_NE(shell, nullptr);
        if (shortGains)
            shell->bandSettings[1].gains.resize(1);
        else
            shell->bandStates[1].volumes.resize(1);
        const auto before = shell->bandStates;
        EXPECT_FALSE(shell->set_dynamic(distinctRecord()));

        const auto& band0 = shell->bandStates[0];
        const auto& band1 = shell->bandStates[1];
        EXPECT_TRUE(vq::test::isNear(band0.volumes[1].cur, linear(-1.0), 0.0, 4 * relativeTolerance<T>()));
        EXPECT_EQ(band1.linkCur, T(0.25f));
        EXPECT_EQ(band1.detectors[0].attackMinMs, T(11.0f));
        EXPECT_TRUE(vq::test::isNear(band1.detectors[0].inverseRatioCur, 1.0 / 3.0, 0.0, relativeTolerance<T>()));
        EXPECT_EQ(band1.weightingCur, T(0.75f));
        EXPECT_EQ(band1.volumes[0].cur, before[1].volumes[0].cur);
        EXPECT_EQ(shell->bandStates[2].linkCur, before[2].linkCur);
        EXPECT_FALSE(shell->parallelCur);
        EXPECT_FALSE(shell->bypassCur);
        EXPECT_EQ(shell->inputGainCur, T(0));
    }
}

TYPED_TEST(SetDynamicTest, AnEngineWithoutEnabledBandsRejectsEveryRecord)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0, 0), 1);
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->bandSettings.empty());
    EXPECT_FALSE(shell->set_dynamic(distinctRecord()));
    EXPECT_EQ(shell->detection, T(0.5f));
}

TYPED_TEST(SetDynamicTest, DetectionZeroAndOneAreAccepted)
{
    using T = TypeParam;
    auto shell = vq::test::makeShellDouble<T>(vq::test::staticRecord(2, 0), 5);
    ASSERT_NE(shell, nullptr);
    for (float detection : {0.0f, 1.0f})
    {
        Dynamic record = distinctRecord();
        record.detection = detection;
        EXPECT_TRUE(shell->set_dynamic(record));
        EXPECT_EQ(shell->detection, T(detection));
    }
}

} // namespace
