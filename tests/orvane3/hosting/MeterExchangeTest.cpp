// The lock-free hand-over of the meter block from the audio thread to the editor: a reader never sees a block
// that mixes two publications, never one older than a publication finished before its read began, and the
// writer (the audio thread) never allocates or frees. The writer publishes in batches and waits between them
// until the reader has read once more, so what the reader must see follows from the order of events, not from
// how the threads happen to be scheduled.
#include "orvane3/hosting/MeterExchange.h"
#include "support/AllocationCounter.h"
#include "support/BoundedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    // A hand-over that never completes leaves a reader spinning: the whole exchange runs within a bound.
    vq::test::finishWithin(std::chrono::seconds(120), [] {
        MeterExchange exchange;
        vq::orvane::v3::Meters first{};
        exchange.read(first);
        const auto rest = vq::orvane::v3::Meters::at_rest();
        EXPECT_EQ(std::memcmp(&first, &rest, sizeof(first)), 0) << "at rest before the first block";

        // The writer publishes block k with every field k, batch after batch without pause inside a batch; after
        // batch b it waits until the reader has finished a read that began after batch b was complete.
        constexpr int batches = 400, perBatch = 250;
        std::atomic<int> batchesPublished{0}, batchesSeen{0};
        std::atomic<bool> readerKeptUp{true};
        std::atomic<std::size_t> writerAllocations{0};
        std::thread writer([&] {
            vq::test::AllocationCounter counter;
            for (int b = 1; b <= batches && readerKeptUp; ++b)
            {
                for (int k = (b - 1) * perBatch + 1; k <= b * perBatch; ++k)
                    exchange.publish(uniformBlock(static_cast<float>(k)));
                batchesPublished = b;
                readerKeptUp = vq::test::waitFor([&] { return batchesSeen.load() >= b; });
            }
            writerAllocations = counter.allocations() + counter.deallocations();
        });

        int torn = 0, backwards = 0, stale = 0, reads = 0, distinct = 0;
        float last = 0.0f;
        while (batchesSeen < batches && readerKeptUp)
        {
            const int complete = batchesPublished;
            vq::orvane::v3::Meters copy{};
            exchange.read(copy);
            ++reads;
            const auto* fields = reinterpret_cast<const float*>(&copy);
            const auto k = fields[0];
            if (k == -std::numeric_limits<float>::infinity())
            {
                // Only the at-rest block starts so, and only before the first publication.
                torn += std::memcmp(&copy, &rest, sizeof(copy)) != 0 ? 1 : 0;
                stale += complete > 0 ? 1 : 0;
                batchesSeen = complete;
                continue;
            }
            for (size_t i = 1; i < sizeof(copy) / sizeof(float); ++i)
                if (fields[i] != k)
                {
                    ++torn;
                    break;
                }
            backwards += k < last ? 1 : 0;
            distinct += k != last ? 1 : 0;
            last = k;
            // The read began after batch `complete` was whole: it sees that batch's last block or a later one.
            stale += k < static_cast<float>(complete * perBatch) ? 1 : 0;
            batchesSeen = complete;
        }
        writer.join();

        EXPECT_TRUE(readerKeptUp.load()) << "the writer waited in vain after batch " << batchesPublished.load();
        EXPECT_EQ(torn, 0) << "of " << reads << " reads";
        EXPECT_EQ(backwards, 0);
        EXPECT_EQ(stale, 0) << "reads older than a publication finished before they began";
        EXPECT_GE(distinct, batches) << "every batch's end was seen";
        EXPECT_EQ(writerAllocations.load(), 0u);
        vq::orvane::v3::Meters final{};
        exchange.read(final);
        EXPECT_EQ(final.bands[14].smallest_gain, static_cast<float>(batches * perBatch));
    });
}
