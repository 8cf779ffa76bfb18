/*
 * Tests the DelayLine for float and double. Across blocks of any length, and in or out of place,
 * the output stream must equal the input stream shifted by the delay. Reset must drop the stored
 * tail, and a range whose shape does not match the setup must be refused without any write. Once
 * set up, neither process nor reset may allocate. Every comparison uses zero tolerance, because a
 * delay only moves samples.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/AudioRange.h"
#include "vq/orvane/DelayLine.h"

namespace {

using vq::make_range;
using vq::orvane::DelayLine;
using vq::test::allNear;

template <typename T>
class DelayLineTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DelayLineTest, SampleTypes);

TYPED_TEST(DelayLineTest, ShortBlocksCarryTheTail)
{
    using T = TypeParam;
    DelayLine<T> line;
    // Delay of three samples on one channel. The first block is shorter than the delay, so it
    // cannot reach the output yet.
    line.setup(3, 1);

    std::vector<T> first{1, 2};
    std::vector<T> second{3, 4, 5};
    std::vector<T> third{0, 0, 0};
    // The -1 fill marks samples that no call writes; only the first two are checked after the
    // two-sample block.
    std::vector<T> out(3, T(-1));
    ASSERT_TRUE(line.process(make_range(first.data(), 1, 2), make_range(out.data(), 1, 2)));
    // Stream indices 0 and 1 would need inputs at -3 and -2, which come before the stream, so both
    // outputs are the line's initial zeros.
    EXPECT_TRUE(allNear(std::vector<T>(out.begin(), out.begin() + 2), std::vector<T>{0, 0}, 0, 0));
    ASSERT_TRUE(line.process(make_range(second.data(), 1, 3), make_range(out.data(), 1, 3)));
    // Stream indices 2, 3 and 4 take inputs -1, 0 and 1, which gives 0, 1, 2. The 1 and 2 came out
    // of the line, so the tail carried over from the short first block.
    EXPECT_TRUE(allNear(out, std::vector<T>{0, 1, 2}, 0, 0));
    // The line now holds 3, 4, 5: zeros push them out.
    ASSERT_TRUE(line.process(make_range(third.data(), 1, 3), make_range(third.data(), 1, 3)));
    EXPECT_TRUE(allNear(third, std::vector<T>{3, 4, 5}, 0, 0));
}

// Output k of the stream is input k − delay, whatever the block lengths and
// whether the blocks are processed in place.
TYPED_TEST(DelayLineTest, RandomBlocksEqualTheShiftedStream)
{
    using T = TypeParam;
    constexpr std::size_t length = 20000;
    constexpr std::uint32_t channels = 2;
    struct Case
    {
        std::uint32_t delay;
        std::size_t maxBlock;
        bool inPlace;
    };
    // The cases include a zero delay, delays longer than every block (5000 with blocks up to
    // 2048), and delays shorter than most blocks. Each case runs both in place and out of place.
    const Case cases[] = {{0, 300, false},   {0, 300, true},    {1, 50, true},      {3, 7, false},
                          {700, 1500, true}, {700, 300, false}, {5000, 2048, true}, {5000, 9000, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << "delay " << test.delay << ", blocks up to " << test.maxBlock
                                          << (test.inPlace ? ", in place" : ""));
        std::vector<std::vector<T>> input, expected, output;
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            // Each channel gets its own seed, so channels that were swapped or shared would not
            // match their expectations.
            input.push_back(vq::test::whiteNoise<T>(length, 11 + c));
            expected.emplace_back(length, T(0));
            // Expected samples before the delay stay zero, which is the line's initial silence.
            for (std::size_t k = test.delay; k < length; ++k)
                expected[c][k] = input[c][k - test.delay];
            output.emplace_back(length, T(0));
        }

        DelayLine<T> line;
        line.setup(test.delay, channels);
        std::size_t start = 0;
        for (const std::size_t n : vq::test::randomSplits(length, 5, 0, test.maxBlock))
        {
            vq::AudioRange<T, 16> in, out;
            in.channelCount = out.channelCount = channels;
            in.sampleCount = out.sampleCount = n;
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                // For in place, this block's input is copied into the output first, so that in and
                // out point at the same memory and each sample must be read before its slot is
                // overwritten.
                if (test.inPlace)
                    std::copy(input[c].begin() + start, input[c].begin() + start + n, output[c].begin() + start);
                in.channel[c] = (test.inPlace ? output[c].data() : input[c].data()) + start;
                out.channel[c] = output[c].data() + start;
            }
            ASSERT_TRUE(line.process(in, out));
            // Advancing start by n keeps each block's pointers at its place in the whole stream.
            start += n;
        }
        for (std::uint32_t c = 0; c < channels; ++c)
            EXPECT_TRUE(allNear(output[c], expected[c], 0, 0)) << "channel " << c;
    }
}

TYPED_TEST(DelayLineTest, ResetSilencesTheTail)
{
    using T = TypeParam;
    DelayLine<T> line;
    line.setup(4, 1);
    std::vector<T> block{1, 2, 3, 4, 5, 6};
    // The block holds six samples and the delay is four, so 3, 4, 5 and 6 stay in the line; reset
    // must discard them.
    ASSERT_TRUE(line.process(make_range(block.data(), 1, 6), make_range(block.data(), 1, 6)));
    line.reset();
    std::vector<T> next{7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(line.process(make_range(next.data(), 1, 6), make_range(next.data(), 1, 6)));
    // With the tail gone, the first four outputs are zeros, and 7 and 8 follow them out.
    EXPECT_TRUE(allNear(next, std::vector<T>{0, 0, 0, 0, 7, 8}, 0, 0));
}

TYPED_TEST(DelayLineTest, ShapeMismatchesWriteNothing)
{
    using T = TypeParam;
    std::vector<T> input(16, T(1));
    struct Case
    {
        const char* name;
        std::uint32_t lines;
        std::uint32_t inChannels;
        std::uint32_t outChannels;
        std::size_t inSamples;
        std::size_t outSamples;
    };
    // Each case breaks exactly one rule: the input channel count equals the lines set up, the
    // output channel count equals the input's, and the sample counts are equal.
    const Case cases[] = {
        {"fewer channels than lines", 2, 1, 1, 4, 4},
        {"more channels than lines", 1, 2, 2, 4, 4},
        {"output channel count differs", 2, 2, 1, 4, 4},
        {"sample counts differ", 1, 1, 1, 4, 5},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        DelayLine<T> line;
        line.setup(2, test.lines);
        // The -3 fill shows any write made by a refused call.
        std::vector<T> output(16, T(-3));
        EXPECT_FALSE(line.process(make_range(input.data(), test.inChannels, test.inSamples),
                                  make_range(output.data(), test.outChannels, test.outSamples)));
        EXPECT_TRUE(allNear(output, std::vector<T>(16, T(-3)), 0, 0));
    }

    DelayLine<T> empty;
    // Zero lines with zero-channel ranges are a consistent shape, so the call succeeds even though
    // there is nothing to delay.
    empty.setup(5, 0);
    EXPECT_TRUE(empty.process(make_range(input.data(), 0, 4), make_range(input.data(), 0, 4)));
}

TYPED_TEST(DelayLineTest, ProcessAndResetDoNotAllocate)
{
    using T = TypeParam;
    DelayLine<T> line;
    line.setup(3000, 2);
    std::vector<T> buffer = vq::test::whiteNoise<T>(2 * 4096, 3);
    std::vector<T> output(buffer.size());
    // The counter starts after setup, so only allocations made by process and reset are counted.
    const vq::test::AllocationCounter counter;
    // Block sizes of a full 4096, one sample, one less than the delay, and zero, each run in place
    // and out of place.
    for (const std::size_t n : {std::size_t{4096}, std::size_t{1}, std::size_t{2999}, std::size_t{0}})
    {
        EXPECT_TRUE(line.process(make_range(buffer.data(), 2, n), make_range(buffer.data(), 2, n)));
        EXPECT_TRUE(line.process(make_range(buffer.data(), 2, n), make_range(output.data(), 2, n)));
    }
    line.reset();
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
