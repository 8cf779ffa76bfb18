/*
 * Checks that an orvane v3 Processor set up from a Static record derives the expected processing
 * rate, band filters, oversampling filter, band weights and latency, and that every bad record is
 * refused both by initialize and by the Constructor factory. The typed tests run each check once
 * for float and once for double engines. The Constructor tests go through the factory, which hands
 * back float engines for qualities 0 and 1 and double for 2. Several tests read the process-wide
 * FilterSetCache and the band splitter's shared spectra only as before-and-after comparisons,
 * because other builds in the same process also fill them.
 */
#include "EngineHarness.h"
#include "support/Tolerance.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/filter/crossover/FilterSetCache.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vq::orvane::v3::parameter::Static;

/** The block length the factory plans for when its caller does not know the host's. */
constexpr std::uint32_t defaultBlock = vq::orvane::v3::Constructor::defaultMaximumBlockSize;

// Same record as engineRecord, with the arguments in this file's order (mask and crossovers before
// channels) plus topology and slope. For example, record(48000, 1, 0x1f, {100, 1000, 5000, 10000},
// 2, 1) is the stereo, topology-1 record that the cases call centre extraction.
Static record(std::int32_t rate, std::int32_t quality, std::uint8_t enabledMask = 0x1f,
              std::vector<float> crossovers = {100, 1000, 5000, 10000}, std::int32_t channels = 2,
              std::int32_t topology = 0, std::int32_t slope = 0)
{
    Static r = vq::test::engineRecord(rate, quality, channels, enabledMask, std::move(crossovers));
    r.topology = topology;
    r.slope = slope;
    return r;
}

template <typename T>
class EngineSetupTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EngineSetupTest, SampleTypes);

// Every instance accepts all qualities (the factory picks float for 0 and 1, double for 2).
TYPED_TEST(EngineSetupTest, SetUpFromTheStaticRecord)
{
    using T = TypeParam;
    // Band scales come out of the engine's own arithmetic, so a float engine can only match the
    // double formula to about float precision.
    const double tolerance = std::is_same<T, float>::value ? 1e-6 : 1e-14;
    struct Case
    {
        std::string name;
        Static input;
        std::uint32_t processingRate;
        std::vector<double> crossovers; // after merging; band scales follow from them
        std::uint32_t taps;
        std::uint32_t bandDelay; // 0: the minimum-phase bank's own delay
        std::uint32_t oversamplingTaps;
        std::int32_t latency; // −1: the minimum-phase bank's delay
    };
    // Worked row: at 44.1 kHz quality 2 the engine runs at 176400, four times the host rate. The
    // latency is then 8192 / 4 = 2048 host samples of band delay plus (257 − 1) / 2 / 4 = 32 from
    // the oversampling filter, giving 2080. Quality 1 gives the same: 4096 / 2 + 64 / 2. "one
    // band" at 88.2 kHz gives 8192 / 2 + 64 / 2 = 4128. Centre extraction adds twice
    // centreBlock(88200) = 2 × 2048. A disabled band's crossover is dropped when the list is
    // merged, so 20000 in the out-of-order case never reaches the bank.
    const std::vector<Case> cases = {
        {"44.1 kHz quality 2", record(44100, 2), 176400, {100, 1000, 5000, 10000}, 16384, 8192, 257, 2080},
        {"44.1 kHz quality 1", record(44100, 1), 88200, {100, 1000, 5000, 10000}, 8192, 4096, 129, 2080},
        {"96 kHz quality 0", record(96000, 0), 96000, {100, 1000, 5000, 10000}, 4096, 0, 0, -1},
        {"two bands", record(48000, 2, 0b00011, {1000, 2000, 3000, 4000}), 192000, {1000}, 16384, 8192, 257, 2080},
        {"LMF disabled", record(48000, 1, 0b11101), 96000, {100, 5000, 10000}, 8192, 4096, 129, 2080},
        {"disabled band's crossover out of order",
         record(48000, 1, 0b11101, {100, 20000, 5000, 10000}),
         96000,
         {100, 5000, 10000},
         8192,
         4096,
         129,
         2080},
        {"one band", record(88200, 1, 0b00100), 176400, {}, 16384, 8192, 129, 4128},
        {"no band", record(192000, 2, 0), 192000, {}, 16384, 8192, 0, 8192},
        {"centre extraction at 88.2 kHz",
         record(88200, 1, 0x1f, {100, 1000, 5000, 10000}, 2, 1),
         176400,
         {100, 1000, 5000, 10000},
         16384,
         8192,
         129,
         4128 + 4096},
        {"mono, gentle slope",
         record(384000, 1, 0x1f, {100, 1000, 5000, 10000}, 1, 0, 1),
         384000,
         {100, 1000, 5000, 10000},
         32768,
         16384,
         0,
         16384},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = std::make_shared<vq::orvane::v3::Processor<T>>();
        ASSERT_TRUE(engine->initialize(c.input, defaultBlock));
        const auto& sp = engine->parameters();
        EXPECT_EQ(sp.rate, std::uint32_t(c.input.sampleRate));
        EXPECT_EQ(sp.processingRate, c.processingRate);
        // The factor must equal the rate ratio, e.g. 176400 / 44100 = 4.
        EXPECT_EQ(engine->oversampling(), c.processingRate / sp.rate);

        // A record with no band enabled still gets one band filter, because an empty crossover
        // list gives one band.
        const std::size_t bands = c.crossovers.size() + 1;
        ASSERT_EQ(sp.bandFilters.size(), bands);
        ASSERT_EQ(engine->band_states().size(), bands);
        for (const auto& view : sp.bandFilters)
        {
            EXPECT_NE(view.taps, nullptr);
            EXPECT_EQ(view.length, c.taps);
            // With bandDelay 0, every filter only has to share the first filter's delay, since the
            // minimum-phase bank's delay is not fixed by the table.
            EXPECT_EQ(view.delay, c.bandDelay == 0 ? sp.bandFilters[0].delay : c.bandDelay);
        }
        EXPECT_EQ(sp.oversamplingFilter.length, c.oversamplingTaps);
        // An odd-length oversampling filter delays by its centre tap, e.g. 257 taps give 128. No
        // filter means no delay and null taps.
        EXPECT_EQ(sp.oversamplingFilter.delay, c.oversamplingTaps == 0 ? 0u : (c.oversamplingTaps - 1) / 2);
        EXPECT_EQ(sp.oversamplingFilter.taps == nullptr, c.oversamplingTaps == 0);

        const std::int32_t bankDelay = static_cast<std::int32_t>(sp.bandFilters[0].delay);
        EXPECT_EQ(engine->latency(), c.latency < 0 ? bankDelay : c.latency);
        EXPECT_GT(bankDelay, 0);

        // Scales run in a straight line from low at the lowest band to high at the highest. With
        // crossovers 100 and 10000 across five bands: low = 0.075, high ≈ 0.4909, and band 2 gets
        // 0.075 + 0.4159 × 2 / 4 ≈ 0.2830.
        const double low = bands > 1 ? c.crossovers.front() / 160.0 * 0.12 : 0.0;
        const double high = bands > 1 ? c.crossovers.back() / 11000.0 * 0.54 : 0.0;
        // Looked up by the distance |k − j| between two bands, so every pair of bands the same
        // distance apart must hold exactly the same value once converted to T.
        const double gap[5] = {0, 0.5263157894736843, 1.0, 1.4925373134328357, 2.0};
        ASSERT_EQ(sp.bandWeights.size(), bands);
        for (std::size_t k = 0; k < bands; ++k)
        {
            const double scale = bands > 1 ? low + (high - low) * double(k) / double(bands - 1) : 0.0;
            EXPECT_TRUE(vq::test::isNear(sp.bandWeights[k].scale, scale, tolerance, tolerance));
            for (std::size_t j = 0; j < bands; ++j)
                EXPECT_EQ(sp.bandWeights[k].distances[j], T(gap[k > j ? k - j : j - k]));
        }

        // The make-up gain's divisor: 1.6 in the engine's own precision.
        for (const auto& band : engine->band_states())
            for (const auto& detector : band.detector_channels())
                EXPECT_EQ(detector.autoGainDivisor, T(1.6));

        // The engine keeps the record exactly as given, not the merged form.
        EXPECT_EQ(engine->static_parameters(), c.input);
        // Per-block settings exist for the enabled bands: an engine without any refuses every record.
        std::uint32_t enabled = 0;
        // Counts the enabled flags, which can differ from the band count. In "no band" there are 0
        // flags against 1 band, so the neutral settings must be refused. In "LMF disabled" there
        // are 4 against 4, so they are taken.
        for (auto flag : c.input.bandEnabled)
            enabled += flag != 0;
        EXPECT_EQ(engine->set_dynamic(vq::test::neutralSettings()), enabled == bands);
    }
}

TYPED_TEST(EngineSetupTest, RefusedRecords)
{
    using T = TypeParam;
    struct Case
    {
        std::string name;
        Static input;
    };
    const std::vector<Case> cases = {
        {"32 kHz", record(32000, 1)},
        {"22.05 kHz", record(22050, 1)},
        {"0 Hz", record(0, 1)},
        {"705.6 kHz", record(705600, 1)},
        {"centre extraction at 32 kHz", record(32000, 1, 0x1f, {100, 1000, 5000, 10000}, 2, 1)},
        {"centre extraction with one channel", record(48000, 1, 0x1f, {100, 1000, 5000, 10000}, 1, 1)},
        {"topology 2", record(48000, 1, 0x1f, {100, 1000, 5000, 10000}, 2, 2)},
        {"three channels", record(48000, 1, 0x1f, {100, 1000, 5000, 10000}, 3)},
        {"no channel", record(48000, 1, 0x1f, {100, 1000, 5000, 10000}, 0)},
        {"quality 3", record(48000, 3)},
        {"quality -1", record(48000, -1)},
        {"slope 2", record(48000, 1, 0x1f, {100, 1000, 5000, 10000}, 2, 0, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = std::make_shared<vq::orvane::v3::Processor<T>>();
        // Both paths must refuse each record: direct initialize returns false and the factory
        // returns null.
        EXPECT_FALSE(engine->initialize(c.input, defaultBlock));
        EXPECT_EQ(vq::orvane::v3::Constructor{}(c.input), nullptr);
    }
}

TYPED_TEST(EngineSetupTest, NonIncreasingMergedCrossoversAreRefusedAndNotCached)
{
    using T = TypeParam;
    auto& cache = vq::filter::crossover::FilterSetCache<T>::instance();
    // The size is taken before the build, so the comparison shows the refused record added no bank
    // to the cache.
    const std::size_t before = cache.size();
    // LF, MF and HF enabled: the list is 1000 (c0), 800 (c2).
    auto engine = std::make_shared<vq::orvane::v3::Processor<T>>();
    EXPECT_FALSE(engine->initialize(record(48000, 1, 0b10101, {1000, 900, 800, 10000}), defaultBlock));
    EXPECT_EQ(cache.size(), before);
}

TYPED_TEST(EngineSetupTest, EqualRecordsShareTheCachedBank)
{
    using T = TypeParam;
    auto& cache = vq::filter::crossover::FilterSetCache<T>::instance();
    const Static input = record(48000, 1, 0x1f, {120, 1100, 4500, 9000});
    auto first = std::make_shared<vq::orvane::v3::Processor<T>>();
    ASSERT_TRUE(first->initialize(input, defaultBlock));
    // The size is measured only after the first build, so the check covers just the second, equal
    // record.
    const std::size_t size = cache.size();
    auto second = std::make_shared<vq::orvane::v3::Processor<T>>();
    ASSERT_TRUE(second->initialize(input, defaultBlock));
    EXPECT_EQ(cache.size(), size);
    ASSERT_EQ(first->parameters().bandFilters.size(), second->parameters().bandFilters.size());
    for (std::size_t b = 0; b < first->parameters().bandFilters.size(); ++b)
        EXPECT_EQ(first->parameters().bandFilters[b].taps, second->parameters().bandFilters[b].taps);
}

// The band split's spectra are shared by the engines of one bank and plan, not by engines planned for
// other host blocks, and go with the last engine that uses them.
TYPED_TEST(EngineSetupTest, EqualBanksAndPlansShareTheSpectraUntilTheLastEngineGoes)
{
    using T = TypeParam;
    const Static input = record(48000, 1, 0x1f, {130, 1200, 4600, 9100});
    auto first = std::make_shared<vq::orvane::v3::Processor<T>>();
    auto second = std::make_shared<vq::orvane::v3::Processor<T>>();
    auto otherBlock = std::make_shared<vq::orvane::v3::Processor<T>>();
    ASSERT_TRUE(first->initialize(input, 512));
    ASSERT_TRUE(second->initialize(input, 512));
    // A different maximum host block gives a different convolution plan, so this engine must get
    // spectra of its own.
    ASSERT_TRUE(otherBlock->initialize(input, 64));
    const auto& shared = first->band_splitter().spectra();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->band_splitter().spectra(), shared);
    EXPECT_NE(otherBlock->band_splitter().spectra(), shared);
    EXPECT_NE(otherBlock->band_splitter().spectra()->plan().stages.front().size, shared->plan().stages.front().size);

    // The weak pointer is taken while the first engine still holds the spectra. It observes them
    // without keeping them alive, so expired() tells whether any engine still owns them.
    const std::weak_ptr<const vq::fftconvolver::FilterBankSpectra<T>> watched = shared;
    first.reset();
    EXPECT_FALSE(watched.expired()) << "the second engine still splits with them";
    second.reset();
    EXPECT_TRUE(watched.expired()) << "the spectra outlived every engine that used them";
}

// Engines are built on background threads, several at once: all of them succeed, and engines of an
// equal record end up sharing one bank.
TEST(Constructor, ConcurrentBuildsShareOneBank)
{
    const Static input = record(44100, 1, 0x1f, {90, 900, 4500, 9500});
    std::vector<std::shared_ptr<vq::orvane::v3::Processor<float>>> engines(4);
    std::vector<char> built(engines.size(), 0); // not vector<bool>: each thread writes its own element
    std::vector<std::thread> builders;
    for (std::size_t i = 0; i < engines.size(); ++i)
        builders.emplace_back([&, i] {
            engines[i] = std::make_shared<vq::orvane::v3::Processor<float>>();
            built[i] = engines[i]->initialize(input, defaultBlock);
        });
    // Every builder is joined before engines and built are read.
    for (auto& builder : builders)
        builder.join();
    for (std::size_t i = 0; i < engines.size(); ++i)
    {
        ASSERT_TRUE(built[i]);
        // Band 2's taps must be the same pointer in every engine, however the builds overlapped.
        EXPECT_EQ(engines[i]->parameters().bandFilters[2].taps, engines[0]->parameters().bandFilters[2].taps);
    }
    // Builders that missed at once may each have computed the spectra; the engines built after the first
    // one was stored all use that one.
    auto later = std::make_shared<vq::orvane::v3::Processor<float>>();
    ASSERT_TRUE(later->initialize(input, defaultBlock));
    std::size_t sharing = 0;
    for (const auto& engine : engines)
        sharing += engine->band_splitter().spectra() == later->band_splitter().spectra() ? 1 : 0;
    // At least one concurrent engine must share the later engine's spectra. An exact count is not
    // required because several racing builders may each have stored their own.
    EXPECT_GE(sharing, 1u);
}

TEST(Constructor, PicksTheSampleTypeByQuality)
{
    using vq::orvane::v3::Processor;
    const vq::orvane::v3::Constructor construct;
    for (std::int32_t quality : {0, 1, 2})
    {
        const Static input = record(48000, quality);
        const auto engine = construct(input);
        ASSERT_NE(engine, nullptr);
        // The dynamic_cast succeeds for exactly one sample type, telling which Processor the
        // factory chose for the quality.
        EXPECT_EQ(dynamic_cast<Processor<float>*>(engine.get()) != nullptr, quality < 2);
        EXPECT_EQ(dynamic_cast<Processor<double>*>(engine.get()) != nullptr, quality == 2);
        EXPECT_EQ(engine->static_parameters(), input);
    }
}

// Where the band filters of a bank add up to: they sum to a delayed unit impulse (quality 0) or to
// the symmetric anti-image low-pass (qualities 1 and 2), whose largest tap is the bank's delay.
template <typename T>
std::size_t summedPeak(const std::vector<vq::filter::crossover::FilterView<T>>& filters)
{
    // Sums tap by tap in double over the first filter's length; all filters of one bank are
    // expected to share that length. The result is the index of the sum's largest magnitude.
    std::vector<double> sum(filters[0].length, 0.0);
    for (const auto& filter : filters)
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += double(filter.taps[k]);
    return std::size_t(
        std::max_element(sum.begin(), sum.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
        sum.begin());
}

// Latency in host samples for every rate, quality and topology: the band filters' delay and the
// oversampling filter's delay at the host rate, plus twice the centre block with centre extraction.
// At quality 0 it is the delay the minimum-phase bank adds up to.
TEST(Constructor, LatencyTable)
{
    const vq::orvane::v3::Constructor construct;
    struct Row
    {
        std::int32_t rate;
        std::int32_t linearPhase; // qualities 1 and 2
        std::int32_t centreAdds;
    };
    // centreAdds is twice centreBlock at the rate, e.g. 2 × 1024 at 44.1 and 48 kHz and 2 × 4096
    // at 176.4 and 192 kHz.
    const Row rows[] = {{44100, 2080, 2048},  {48000, 2080, 2048},  {88200, 4128, 4096},    {96000, 4128, 4096},
                        {176400, 8192, 8192}, {192000, 8192, 8192}, {352800, 16384, 16384}, {384000, 16384, 16384}};
    for (const Row& row : rows)
        for (std::int32_t quality : {0, 1, 2})
        {
            std::int32_t plain = 0;
            // Topology 0 runs first, so plain already holds its latency when topology 1 is
            // compared against it.
            for (std::int32_t topology : {0, 1})
            {
                SCOPED_TRACE(std::to_string(row.rate) + " Hz, quality " + std::to_string(quality) + ", topology " +
                             std::to_string(topology));
                const auto engine = construct(record(row.rate, quality, 0x1f, {100, 1000, 5000, 10000}, 2, topology));
                ASSERT_NE(engine, nullptr);
                if (topology == 1)
                {
                    EXPECT_EQ(engine->latency(), plain + row.centreAdds);
                    continue;
                }
                plain = engine->latency();
                if (quality == 0)
                {
                    const auto* core = dynamic_cast<const vq::orvane::v3::Processor<float>*>(engine.get());
                    ASSERT_NE(core, nullptr);
                    EXPECT_GT(plain, 0);
                    // At quality 0 there is no fixed table value, so the latency must equal the
                    // peak of the summed bank, the delay the bank adds up to.
                    EXPECT_EQ(plain, std::int32_t(summedPeak(core->parameters().bandFilters)));
                }
                else
                    EXPECT_EQ(plain, row.linearPhase);
            }
        }
}

} // namespace
