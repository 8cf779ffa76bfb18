#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vq/orvane/BandState.h"
#include "vq/orvane/EnvelopeFollowers.h"

namespace {

using vq::orvane::BandBlock;
using vq::orvane::BandState;
using vq::orvane::EnvelopeRow;

template <typename T>
class CoefficientSharingTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CoefficientSharingTest, SampleTypes);

constexpr std::uint32_t bands = 4;
constexpr std::uint32_t channels = 3;
constexpr std::uint32_t rate = 48000;

/** Attack and release ranges (min, max in ms) per band and channel. */
struct Times
{
    float attackMin, attackMax, releaseMin, releaseMax;
};
// Band 1 equals band 0; band 2 differs from it in one limit of each range per channel (the other
// limit equal); band 3 equals band 2 on channel 0 and band 0 on channel 1, and has times below
// 1 ms (the exact power) on channel 2.
const Times times[bands][channels] = {{{2, 40, 40, 400}, {2, 40, 40, 400}, {5, 80, 30, 300}},
                                      {{2, 40, 40, 400}, {2, 40, 40, 400}, {5, 80, 30, 300}},
                                      {{2, 50, 40, 500}, {3, 40, 50, 400}, {5, 80, 30, 301}},
                                      {{2, 50, 40, 500}, {2, 40, 40, 400}, {0.5f, 0.2f, 30, 300}}};

/** Longer than two pieces of the band stage, the last one shorter. */
constexpr std::size_t blockLength = 2 * BandState<float>::pieceLength + 177;

template <typename T>
struct Bands
{
    std::vector<typename BandState<T>::BandWeights> weights;
    std::vector<BandState<T>> states;

    Bands() : weights(bands), states(bands)
    {
        for (auto& row : weights)
        {
            row.scale = T(0.5);
            row.distances.assign(bands, T(10));
        }
        for (std::uint32_t b = 0; b < bands; ++b)
        {
            EXPECT_TRUE(states[b].setup(b, weights, channels, rate, false, channels, 1, {}, blockLength));
            states[b].set_link(T(0.3));
            states[b].set_weighting(T(0.5));
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                const Times& t = times[b][c];
                typename BandState<T>::ChannelSettings settings;
                settings.attackMinMs = T(t.attackMin);
                settings.attackMaxMs = T(t.attackMax);
                settings.releaseMinMs = T(t.releaseMin);
                settings.releaseMaxMs = T(t.releaseMax);
                settings.ratio = T(3);
                settings.threshold = T(0.1);
                EXPECT_TRUE(states[b].set_channel(c, settings));
                states[b].set_volume(c, T(1));
            }
        }
    }
};

// Every band's envelopes are the same bit for bit whether it computes its coefficients alone or
// takes the rows of a lower band with equal times; a band takes such rows exactly where both
// limits of the range are equal. The blocks run in the band stage's pieces, the rows holding one
// piece: a band takes the lower band's rows of the same piece.
TYPED_TEST(CoefficientSharingTest, BandsWithEqualTimesShareRowsOfTheSameValues)
{
    using T = TypeParam;
    Bands<T> shared, alone;
    const std::size_t length = blockLength;
    std::mt19937 generator(17);
    std::uniform_real_distribution<double> level(-1.0, 1.0), control(0.0, 1.0);
    std::vector<T> signals(std::size_t(bands) * channels * length), attack(channels * length),
        release(channels * length), index(length), work(channels * length), total(channels * length);
    for (std::size_t k = 0; k < length; ++k)
        index[k] = T(k);
    for (int blockNumber = 0; blockNumber < 3; ++blockNumber)
    {
        for (T& x : signals)
            x = T(level(generator));
        for (std::size_t k = 0; k < attack.size(); ++k)
        {
            attack[k] = T(control(generator));
            release[k] = T(control(generator));
        }
        BandBlock<T> block;
        block.bandSignals = signals.data();
        block.attackControls = attack.data();
        block.releaseControls = release.data();
        block.work = work.data();
        block.total = total.data();
        block.sampleIndex = index.data();
        block.length = length;
        block.pieceStride = length;
        for (std::size_t offset = 0; offset < length; offset += BandState<T>::pieceLength)
        {
            const std::size_t count = std::min(BandState<T>::pieceLength, length - offset);
            std::vector<EnvelopeRow<T>> sharedRows, aloneRows;
            for (std::uint32_t b = 0; b < bands; ++b)
            {
                shared.states[b].prepare(block, offset, count, shared.states.data(), b);
                alone.states[b].prepare(block, offset, count, nullptr, 0);
                for (std::uint32_t c = 0; c < channels; ++c)
                {
                    sharedRows.push_back(shared.states[b].envelope_row(c));
                    aloneRows.push_back(alone.states[b].envelope_row(c));
                }
            }
            for (std::uint32_t b = 0; b < bands; ++b)
                for (std::uint32_t c = 0; c < channels; ++c)
                {
                    SCOPED_TRACE("band " + std::to_string(b) + ", channel " + std::to_string(c));
                    const EnvelopeRow<T>& row = sharedRows[b * channels + c];
                    const EnvelopeRow<T>& own = aloneRows[b * channels + c];
                    EXPECT_EQ(std::vector<T>(row.attack, row.attack + count),
                              std::vector<T>(own.attack, own.attack + count));
                    EXPECT_EQ(std::vector<T>(row.release, row.release + count),
                              std::vector<T>(own.release, own.release + count));
                    // Which band's rows it reads: the lowest band whose range is equal.
                    std::uint32_t attackSource = b, releaseSource = b;
                    for (std::uint32_t j = b; j-- > 0;)
                    {
                        const Times &mine = times[b][c], &theirs = times[j][c];
                        if (mine.attackMin == theirs.attackMin && mine.attackMax == theirs.attackMax)
                            attackSource = j;
                        if (mine.releaseMin == theirs.releaseMin && mine.releaseMax == theirs.releaseMax)
                            releaseSource = j;
                    }
                    EXPECT_EQ(row.attack, shared.states[attackSource].envelope_row(c).attack);
                    EXPECT_EQ(row.release, shared.states[releaseSource].envelope_row(c).release);
                }
            vq::orvane::follow_envelopes(sharedRows.data(), sharedRows.size(), count);
            vq::orvane::follow_envelopes(aloneRows.data(), aloneRows.size(), count);
            for (std::size_t r = 0; r < sharedRows.size(); ++r)
                ASSERT_EQ(std::vector<T>(sharedRows[r].envelope, sharedRows[r].envelope + count),
                          std::vector<T>(aloneRows[r].envelope, aloneRows[r].envelope + count))
                    << "follower " << r << ", block " << blockNumber << ", piece at " << offset;
            for (std::uint32_t b = 0; b < bands; ++b)
            {
                shared.states[b].finish(block, offset, count, {});
                alone.states[b].finish(block, offset, count, {});
            }
        }
        for (std::uint32_t b = 0; b < bands; ++b)
        {
            shared.states[b].end_block();
            alone.states[b].end_block();
        }
    }
}

} // namespace
