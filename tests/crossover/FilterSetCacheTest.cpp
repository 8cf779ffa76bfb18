/*
 * Tests a process-wide cache of crossover filter banks, once with float and once with double taps.
 * Each test builds a key from the crossovers, quality, slope, host rate and processing rate, then
 * calls acquire with a crossover limit to fill a vector of per-band views. The tests check four
 * things: equal keys reuse one stored design, and lengths and delays follow quality and processing
 * rate. Refused keys store nothing and leave the vector alone. Concurrent misses for one key keep
 * a single entry. The cache size taken just before each acquire shows whether an entry was added.
 */
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/Tolerance.h"
#include "vq/filter/crossover/DelayEstimate.h"
#include "vq/filter/crossover/FilterSet.h"
#include "vq/filter/crossover/FilterSetCache.h"
#include "vq/filter/crossover/FilterView.h"
#include "vq/filter/crossover/LinearPhase.h"

namespace {

using vq::filter::crossover::design_linear_phase;
using vq::filter::crossover::estimate_delay;
using vq::filter::crossover::FilterSet;
using vq::filter::crossover::FilterSetCache;
using vq::filter::crossover::FilterView;

// The cache lives for the whole process, so every test uses keys of its own and
// checks how many entries it added.
template <typename T>
class FilterSetCacheTest : public ::testing::Test
{
protected:
    using Key = typename FilterSetCache<T>::Key;
    // There is one instance per sample type, shared by every test of that type, so counts are
    // always compared with a size read immediately before.
    FilterSetCache<T>& cache = FilterSetCache<T>::instance();
    /** The most crossovers these tests let a bank have. */
    static constexpr std::size_t limit = 4;

    // Copies the view's length taps into a vector so allNear can compare them with a band of a
    // freshly designed FilterSet.
    static std::vector<T> tapsOf(const FilterView<T>& view) { return {view.taps, view.taps + view.length}; }
};

using SampleTypes = ::testing::Types<float, double>;
// Each typed test below is instantiated twice, for float and for double.
TYPED_TEST_SUITE(FilterSetCacheTest, SampleTypes);

TYPED_TEST(FilterSetCacheTest, EqualKeyDesignsNothingAndHandsOutTheSameTaps)
{
    using T = TypeParam;
    struct Case
    {
        std::int32_t slope;
        std::uint32_t order;
    };
    for (const Case c : {Case{0, 4}, Case{1, 2}})
    {
        SCOPED_TRACE(::testing::Message() << "slope " << c.slope);
        // Fields in order: crossovers, quality, slope, host rate, processing rate; the cases pair
        // slope 0 with order 4 and slope 1 with order 2.
        const typename TestFixture::Key key{{100, 1000, 5000, 10000}, 1, c.slope, 44100, 88200};
        const std::size_t before = this->cache.size();
        std::vector<FilterView<T>> first;
        // The first acquire misses, designs and stores one entry; the second must hit it, so the
        // size stays at before + 1 and the tap pointers agree.
        ASSERT_TRUE(this->cache.acquire(key, this->limit, first));
        EXPECT_EQ(this->cache.size(), before + 1);
        std::vector<FilterView<T>> second;
        ASSERT_TRUE(this->cache.acquire(key, this->limit, second));
        EXPECT_EQ(this->cache.size(), before + 1);

        // The bank a fresh design with the key's parameters gives: 4096·2 taps, delay 2048·2,
        // the order from the slope and the anti-image cutoff at half the host rate.
        FilterSet<T> expected;
        // 8192 is 4096·2 for the doubled processing rate, and 22050 is half the 44100 Hz host
        // rate.
        ASSERT_TRUE(design_linear_phase<T>(expected, 88200, c.order, key.crossovers, 8192, T(22050)));
        ASSERT_EQ(first.size(), 5u);
        ASSERT_EQ(second.size(), 5u);
        for (std::uint32_t z = 0; z < 5; ++z)
        {
            EXPECT_EQ(second[z].taps, first[z].taps);
            EXPECT_EQ(first[z].length, 8192u);
            EXPECT_EQ(first[z].delay, 4096u);
            const auto band = expected.filter(z);
            // Both tolerances are zero: the cached taps must equal a fresh design exactly.
            EXPECT_TRUE(vq::test::allNear(this->tapsOf(first[z]), std::vector<T>(band.begin(), band.end()), 0.0, 0.0));
        }
    }
}

TYPED_TEST(FilterSetCacheTest, LengthsAndDelaysFollowTheQualityAndProcessingRate)
{
    using T = TypeParam;
    struct Case
    {
        std::vector<T> crossovers;
        std::int32_t quality;
        std::uint32_t rate, processingRate, length, delay;
    };
    // For quality 1 and 2 the delay is half the length, e.g. 16384 taps at 192000 Hz give 8192.
    // Quality 0 keeps 4096 taps, and with no crossovers its single band has delay 0.
    const Case cases[] = {
        {{}, 1, 44100, 88200, 8192, 4096},     {{}, 2, 48000, 192000, 16384, 8192},
        {{}, 1, 96000, 192000, 16384, 8192},   {{}, 2, 176400, 176400, 16384, 8192},
        {{}, 1, 384000, 384000, 32768, 16384}, {{}, 0, 96000, 96000, 4096, 0},
        {{2000}, 0, 44100, 44100, 4096, 7}, // the delay of the minimum-phase low-pass
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << " at " << c.processingRate);
        std::vector<FilterView<T>> views;
        ASSERT_TRUE(this->cache.acquire({c.crossovers, c.quality, 0, c.rate, c.processingRate}, this->limit, views));
        ASSERT_EQ(views.size(), c.crossovers.size() + 1);
        for (std::size_t z = 0; z < views.size(); ++z)
        {
            EXPECT_EQ(views[z].length, c.length);
            EXPECT_EQ(views[z].delay, c.delay);
            // An entry stores its bands back to back, so band z starts z·length taps after band 0.
            EXPECT_EQ(views[z].taps, views[0].taps + z * c.length);
        }
    }

    // Minimum-phase bands keep 4096 taps at any rate; the bank's delay is its low-pass's.
    std::vector<FilterView<T>> views;
    ASSERT_TRUE(this->cache.acquire({{T(3000)}, 0, 0, 192000, 192000}, this->limit, views));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].length, 4096u);
    // The reported delay must match the delay estimated from the low-pass band's own taps.
    EXPECT_EQ(static_cast<std::int32_t>(views[0].delay), estimate_delay<T>(views[0].taps, views[0].taps + 4096));
}

// Quality 1 and 2 give the same design at 176400 Hz, but stay apart; the host rate sets
// the anti-image cutoff even at an equal processing rate, which shows in the centre
// tap of a single band: about 2·cutoff/rate.
TYPED_TEST(FilterSetCacheTest, QualityAndHostRateMakeDistinctEntries)
{
    using T = TypeParam;
    struct Case
    {
        std::int32_t quality;
        std::uint32_t rate;
        double centreTap;
    };
    // Centre tap ≈ 2·cutoff/rate at 176400 Hz: host 88200 gives cutoff 44100 and 0.5, host 44100
    // gives 22050 and 0.25.
    const Case cases[] = {{1, 88200, 0.5}, {2, 88200, 0.5}, {2, 44100, 0.25}};
    const std::size_t before = this->cache.size();
    std::vector<const T*> taps;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << ", host rate " << c.rate);
        std::vector<FilterView<T>> views;
        ASSERT_TRUE(this->cache.acquire({{}, c.quality, 1, c.rate, 176400}, this->limit, views));
        ASSERT_EQ(views.size(), 1u);
        // Tap 8192 is the centre of the 16384-tap band; the check allows an absolute error of
        // 1e-3.
        EXPECT_TRUE(vq::test::isNear(views[0].taps[8192], c.centreTap, 1e-3, 0.0));
        // Each entry's taps must differ from every earlier one, so the three keys are stored
        // apart.
        for (const T* other : taps)
            EXPECT_NE(views[0].taps, other);
        taps.push_back(views[0].taps);
    }
    EXPECT_EQ(this->cache.size(), before + 3);
}

TYPED_TEST(FilterSetCacheTest, RefusalsStoreNothingAndLeaveTheViews)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T infinity = std::numeric_limits<T>::infinity();
    struct Case
    {
        const char* what;
        typename TestFixture::Key key;
    };
    // Covers exceeding the limit, non-finite or non-increasing crossovers, and slope and quality
    // out of range. It also covers processing rates the cache refuses: a 32000 Hz base, zero, and
    // ratios 3 and 16.
    const Case cases[] = {
        {"more crossovers than the limit", {{100, 200, 300, 400, 500}, 1, 0, 44100, 88200}},
        {"NaN alone", {{nan}, 1, 0, 44100, 88200}},
        {"NaN last", {{1000, nan}, 1, 0, 44100, 88200}},
        {"infinite", {{infinity}, 1, 0, 44100, 88200}},
        {"minus infinite", {{-infinity, 1000}, 0, 0, 44100, 44100}},
        {"not increasing", {{1000, 800}, 1, 0, 44100, 88200}},
        {"equal", {{1000, 1000}, 0, 0, 44100, 44100}},
        {"slope 2", {{1000}, 1, 2, 44100, 88200}},
        {"slope -1", {{1000}, 1, -1, 44100, 88200}},
        {"quality 3", {{1000}, 3, 0, 44100, 88200}},
        {"quality -1", {{1000}, -1, 0, 44100, 88200}},
        {"processing rate 32000", {{1000}, 1, 0, 32000, 64000}},
        {"processing rate 0", {{1000}, 2, 0, 0, 0}},
        {"processing rate 3 × 44100", {{1000}, 1, 0, 44100, 132300}},
        {"processing rate 16 × 48000", {{1000}, 1, 0, 384000, 768000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::size_t before = this->cache.size();
        const T sentinel[1] = {T(5)};
        // A view on a one-tap sentinel with length 1 and delay 2 shows whether a refused acquire
        // touched the output vector at all.
        std::vector<FilterView<T>> views = {{sentinel, 1, 2}};
        EXPECT_FALSE(this->cache.acquire(c.key, this->limit, views));
        EXPECT_EQ(this->cache.size(), before);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].taps, sentinel);
        EXPECT_EQ(views[0].length, 1u);
        EXPECT_EQ(views[0].delay, 2u);
    }

    // The limit is the caller's: under a higher one, the same five crossovers make a bank of six bands.
    const std::size_t before = this->cache.size();
    std::vector<FilterView<T>> views;
    // The same five crossovers pass under limit 5 and give six bands, so the earlier refusal came
    // from the limit alone.
    EXPECT_TRUE(this->cache.acquire(cases[0].key, this->limit + 1, views));
    EXPECT_EQ(views.size(), 6u);
    EXPECT_EQ(this->cache.size(), before + 1);
}

// All threads miss and design; the first insertion wins and every thread gets its views.
TYPED_TEST(FilterSetCacheTest, ConcurrentRequestsForOneKeyStoreOneEntry)
{
    using T = TypeParam;
    // Two crossovers give three bands per thread.
    const typename TestFixture::Key key{{250, 2500}, 1, 1, 48000, 96000};
    constexpr std::size_t threadCount = 8;
    const std::size_t before = this->cache.size();
    std::vector<std::vector<FilterView<T>>> views(threadCount);
    // char rather than bool: std::vector<bool> packs bits, so threads writing neighbouring
    // elements would share storage.
    std::vector<char> acquired(threadCount, 0);
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            // Every thread waits here so that all of them call acquire at about the same moment,
            // making simultaneous misses likely.
            while (!start.load())
                std::this_thread::yield();
            acquired[t] = this->cache.acquire(key, this->limit, views[t]);
        });
    start = true;
    for (auto& thread : threads)
        thread.join();

    // However many threads designed, only one entry may be added.
    EXPECT_EQ(this->cache.size(), before + 1);
    for (std::size_t t = 0; t < threadCount; ++t)
    {
        ASSERT_TRUE(acquired[t]);
        ASSERT_EQ(views[t].size(), 3u);
        for (std::size_t z = 0; z < 3; ++z)
            EXPECT_EQ(views[t][z].taps, views[0][z].taps);
    }
    std::vector<FilterView<T>> later;
    ASSERT_TRUE(this->cache.acquire(key, this->limit, later));
    // A later request must hit the entry that the threads stored.
    EXPECT_EQ(later[0].taps, views[0][0].taps);
}

} // namespace
