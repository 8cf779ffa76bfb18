/*
 * Tests for PingPongBuffer, whose step takes a piece of any length and hands each completed block
 * of blockLength samples to a per-block function. Negator gives that function a known result and
 * records the length of every call. stream feeds pieces through step, which overwrites each piece
 * in place, and gathers main and band output. The tests then check that the output is the input
 * negated or scaled and delayed by exactly one block. They also check that reset silences what
 * follows, that band ranges left empty play out as zeros, and that mismatched shapes are refused.
 */
#include "vq/orvane/policy/PingPongBuffer.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "vq/AudioRange.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Typed fixture so every test runs once with float and once with double samples.
template <typename T>
class PingPongBufferTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PingPongBufferTest, SampleTypes);

// Shared by setup and stream; the output layout in stream depends on channels and bands matching
// the buffer's setup.
constexpr std::uint32_t blockLength = 64;
constexpr std::uint32_t channels = 2;
constexpr std::uint32_t bands = 3;

// A per-block function with a known result: main := −main, band k := (k + 1) × main (bands given an
// empty range are not computed).
template <typename T>
struct Negator
{
    // A pointer, so the const call operator can still record lengths and copies of the Negator
    // share one log; tests use it to prove the buffer only ever calls with whole blocks.
    std::vector<std::size_t>* lengths;

    bool operator()(const vq::AudioRange<T>& main, const std::vector<vq::AudioRange<T>>& bandRanges) const
    {
        lengths->push_back(main.sampleCount);
        // Bands are written before main is negated because they derive from the un-negated signal;
        // swapping the loops would give −(k + 1) × main. A band with channelCount 0 writes
        // nothing.
        for (std::size_t k = 0; k < bandRanges.size(); ++k)
            for (std::uint32_t c = 0; c < bandRanges[k].channelCount; ++c)
                for (std::size_t i = 0; i < main.sampleCount; ++i)
                    bandRanges[k].channel[c][i] = T(k + 1) * main.channel[c][i];
        for (std::uint32_t c = 0; c < main.channelCount; ++c)
            for (std::size_t i = 0; i < main.sampleCount; ++i)
                main.channel[c][i] = -main.channel[c][i];
        return true;
    }
};

// Streams `input` (one signal per channel) through the buffer in pieces of the given lengths, the
// negator running on every completed block.
template <typename T>
std::vector<std::vector<T>> stream(vq::orvane::policy::PingPongBuffer<T>& buffer, const Negator<T>& negator,
                                   const std::vector<std::vector<T>>& input, const std::vector<std::size_t>& pieces)
{
    const std::size_t total = input[0].size();
    // Main channels come first, then band k channel c at (k + 1) × channels + c; with 2 channels,
    // band 1 channel 0 lands at index 4.
    std::vector<std::vector<T>> output(channels * (bands + 1), std::vector<T>(total));
    // Sized for the whole input so any piece, up to a single call of everything, fits; each piece
    // reuses the storage from its start.
    std::vector<T> mainStorage(channels * total);
    std::vector<std::vector<T>> bandStorage(bands, std::vector<T>(channels * total));
    std::size_t offset = 0;
    for (std::size_t piece : pieces)
    {
        vq::AudioRange<T> main = vq::make_range(mainStorage.data(), channels, piece);
        std::vector<vq::AudioRange<T>> bandRanges;
        for (auto& storage : bandStorage)
            bandRanges.push_back(vq::make_range(storage.data(), channels, piece));
        for (std::uint32_t c = 0; c < channels; ++c)
            std::copy(input[c].begin() + offset, input[c].begin() + offset + piece, main.channel[c]);
        // step replaces the piece in place, so what is copied out next is the delayed, processed
        // signal, not the input.
        EXPECT_TRUE(buffer.step(main, bandRanges, negator));
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            std::copy(main.channel[c], main.channel[c] + piece, output[c].begin() + offset);
            for (std::uint32_t k = 0; k < bands; ++k)
                std::copy(bandRanges[k].channel[c], bandRanges[k].channel[c] + piece,
                          output[(k + 1) * channels + c].begin() + offset);
        }
        offset += piece;
    }
    return output;
}

TYPED_TEST(PingPongBufferTest, OutputLagsByExactlyOneBlockForAnySplit)
{
    using T = TypeParam;
    // 10 × 64 + 17 = 657 samples; the last 17 never fill a block, so exactly 10 calls of 64 are
    // expected.
    const std::size_t total = 10 * blockLength + 17;
    const std::vector<std::vector<T>> input = {vq::test::whiteNoise<T>(total, 11), vq::test::whiteNoise<T>(total, 12)};

    // One sample per call, random pieces up to three blocks, half blocks straddling a block
    // boundary, and one call with everything.
    const std::vector<std::vector<std::size_t>> splits = {
        std::vector<std::size_t>(total, 1),
        vq::test::randomSplits(total, 3, 1, 3 * blockLength),
        {blockLength, blockLength / 2, blockLength / 2, total - 2 * blockLength},
        {total},
    };
    for (const auto& split : splits)
    {
        std::vector<std::size_t> lengths;
        // A fresh buffer per split, so no delayed block carries over between splits.
        vq::orvane::policy::PingPongBuffer<T> buffer;
        buffer.setup(blockLength, bands, channels);

        const auto output = stream(buffer, Negator<T>{&lengths}, input, split);

        EXPECT_EQ(lengths, std::vector<std::size_t>(total / blockLength, blockLength));
        for (std::uint32_t c = 0; c < channels; ++c)
            for (std::size_t t = 0; t < total; ++t)
            {
                // The first block out is zeros since no block has completed yet; afterwards the
                // output is the input from one block earlier.
                const T delayed = t < blockLength ? T(0) : input[c][t - blockLength];
                ASSERT_EQ(output[c][t], -delayed) << "main channel " << c << " sample " << t;
                for (std::uint32_t k = 0; k < bands; ++k)
                    ASSERT_EQ(output[(k + 1) * channels + c][t], T(k + 1) * delayed)
                        << "band " << k << " channel " << c << " sample " << t;
            }
    }
}

TYPED_TEST(PingPongBufferTest, ResetSilencesTheNextBlockAndStepAllocatesNothing)
{
    using T = TypeParam;
    std::vector<std::size_t> lengths;
    // Reserved so the Negator's push_back cannot allocate during the counted step, which makes
    // three calls here.
    lengths.reserve(64);
    vq::orvane::policy::PingPongBuffer<T> buffer;
    buffer.setup(blockLength, bands, channels);
    const Negator<T> negator{&lengths};

    const std::size_t total = 3 * blockLength;
    const std::vector<std::vector<T>> input = {std::vector<T>(total, T(1)), std::vector<T>(total, T(1))};
    stream(buffer, negator, input, {total});
    buffer.reset();

    std::vector<T> mainStorage(channels * total, T(1));
    // Filled with 5 so zeros read back prove the buffer wrote the band ranges rather than leaving
    // them.
    std::vector<std::vector<T>> bandStorage(bands, std::vector<T>(channels * total, T(5)));
    const vq::AudioRange<T> main = vq::make_range(mainStorage.data(), channels, total);
    std::vector<vq::AudioRange<T>> bandRanges;
    for (auto& storage : bandStorage)
        bandRanges.push_back(vq::make_range(storage.data(), channels, total));
    {
        const vq::test::AllocationCounter counter;
        ASSERT_TRUE(buffer.step(main, bandRanges, negator));
        EXPECT_EQ(counter.allocations(), 0u);
    }
    for (std::size_t t = 0; t < blockLength; ++t)
    {
        ASSERT_EQ(main.channel[0][t], T(0));
        ASSERT_EQ(main.channel[1][t], T(0));
        for (const auto& band : bandRanges)
            ASSERT_EQ(band.channel[1][t], T(0));
    }
    // Sample 64 is the first block of this call, all ones, negated once it completes.
    EXPECT_EQ(main.channel[0][blockLength], T(-1));
}

TYPED_TEST(PingPongBufferTest, BandNotAskedForWhenItsBlockCompletesPlaysOutAsSilence)
{
    // Band 1 is asked for in some pieces and not in others; each piece is one block, so it completes
    // one block and plays out the block before. A block completed without the band plays out as
    // zeros, also where that buffer held the band's results of an earlier block.
    using T = TypeParam;
    // Each piece is one block, so piece p plays out block p − 1; band 1 holds data there only when
    // it was asked for in both pieces.
    const std::vector<bool> asked = {true, false, false, true, true, false, true, false, false, true, true, true};
    const std::size_t total = asked.size() * blockLength;
    const std::vector<std::vector<T>> input = {vq::test::whiteNoise<T>(total, 21), vq::test::whiteNoise<T>(total, 22)};
    std::vector<std::size_t> lengths;
    vq::orvane::policy::PingPongBuffer<T> buffer;
    buffer.setup(blockLength, bands, channels);

    std::vector<T> mainStorage(channels * blockLength);
    std::vector<std::vector<T>> bandStorage(bands, std::vector<T>(channels * blockLength));
    for (std::size_t p = 0; p < asked.size(); ++p)
    {
        const vq::AudioRange<T> main = vq::make_range(mainStorage.data(), channels, blockLength);
        std::vector<vq::AudioRange<T>> bandRanges;
        // An empty range for band 1 means the Negator skips it for the block completed in this
        // piece.
        for (std::uint32_t k = 0; k < bands; ++k)
            bandRanges.push_back(k == 1 && !asked[p] ? vq::AudioRange<T>{}
                                                     : vq::make_range(bandStorage[k].data(), channels, blockLength));
        for (std::uint32_t c = 0; c < channels; ++c)
            std::copy(input[c].begin() + p * blockLength, input[c].begin() + (p + 1) * blockLength, main.channel[c]);
        ASSERT_TRUE(buffer.step(main, bandRanges, Negator<T>{&lengths}));
        if (!asked[p])
            continue;
        for (std::uint32_t c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < blockLength; ++i)
            {
                // For example, piece 3 follows the unasked piece 2 and expects zeros, while piece
                // 4 expects twice the input of piece 3.
                const T expected = p > 0 && asked[p - 1] ? T(2) * input[c][(p - 1) * blockLength + i] : T(0);
                ASSERT_EQ(bandRanges[1].channel[c][i], expected) << "piece " << p << " channel " << c << " sample " << i;
            }
    }
}

TYPED_TEST(PingPongBufferTest, RefusesShapesThatDoNotFit)
{
    using T = TypeParam;
    std::vector<std::size_t> lengths;
    vq::orvane::policy::PingPongBuffer<T> buffer;
    buffer.setup(blockLength, bands, channels);
    const Negator<T> negator{&lengths};

    std::vector<T> storage(channels * 8, T(1));
    const vq::AudioRange<T> stereo = vq::make_range(storage.data(), channels, 8);
    const vq::AudioRange<T> mono = vq::make_range(storage.data(), 1, 8);
    const std::vector<vq::AudioRange<T>> threeBands(bands, stereo);
    const std::vector<vq::AudioRange<T>> twoBands(bands - 1, stereo);

    // A main range with the wrong channel count, then a band list one short, are each refused.
    EXPECT_FALSE(buffer.step(mono, threeBands, negator));
    EXPECT_FALSE(buffer.step(stereo, twoBands, negator));
    // Refused steps leave the block position where it was.
    EXPECT_EQ(buffer.block_position(), 0u);
    // A zero-length piece is accepted but completes no block, so the Negator is never called.
    EXPECT_TRUE(buffer.step(vq::make_range(storage.data(), channels, 0), threeBands, negator));
    EXPECT_TRUE(lengths.empty());
}

} // namespace
