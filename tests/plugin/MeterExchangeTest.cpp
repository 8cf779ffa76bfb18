// The lock-free hand-over of the meter block from the audio thread to the editor: a reader never sees a block
// that mixes two publications, and the writer (the audio thread) never allocates or frees.
#include "orvane3/MeterExchange.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

using vq::jp::orvane3::MeterExchange;

namespace {

/** A block whose every field holds the same number. */
vq::orvane::v3::Meters uniformBlock(float value)
{
    vq::orvane::v3::Meters meters{};
    auto* fields = reinterpret_cast<float*>(&meters);
    for (size_t i = 0; i < sizeof(meters) / sizeof(float); ++i)
        fields[i] = value;
    return meters;
}

} // namespace

TEST(MeterExchange, ReadersSeeWholeBlocksInOrderAndTheWriterNeverAllocates)
{
    MeterExchange exchange;
    vq::orvane::v3::Meters first{};
    exchange.read(first);
    const auto rest = MeterExchange::atRest();
    EXPECT_EQ(std::memcmp(&first, &rest, sizeof(first)), 0) << "at rest before the first block";

    // The writer publishes block k with every field k, without pause; the reader checks every copy it gets.
    constexpr int publications = 100000;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> writerAllocations{0};
    std::thread writer([&] {
        vq::test::AllocationCounter counter;
        for (int k = 1; k <= publications; ++k)
            exchange.publish(uniformBlock(static_cast<float>(k)));
        writerAllocations = counter.allocations() + counter.deallocations();
        done = true;
    });

    int torn = 0, backwards = 0, reads = 0, distinct = 0;
    float last = 0.0f;
    while (!done)
    {
        vq::orvane::v3::Meters copy{};
        exchange.read(copy);
        ++reads;
        const auto* fields = reinterpret_cast<const float*>(&copy);
        const auto k = fields[0];
        if (k == -std::numeric_limits<float>::infinity())
            continue; // the at-rest block, before the first publication
        for (size_t i = 1; i < sizeof(copy) / sizeof(float); ++i)
            if (fields[i] != k)
            {
                ++torn;
                break;
            }
        backwards += k < last ? 1 : 0;
        distinct += k != last ? 1 : 0;
        last = k;
    }
    writer.join();

    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(distinct, 1) << "the reads overlapped the writes";
    EXPECT_EQ(writerAllocations.load(), 0u);
    vq::orvane::v3::Meters final{};
    exchange.read(final);
    EXPECT_EQ(final.bands[14].smallest_gain, static_cast<float>(publications));
}
