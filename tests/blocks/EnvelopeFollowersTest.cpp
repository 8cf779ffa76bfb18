#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "vq/orvane/EnvelopeFollowers.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::orvane::EnvelopeRow;
using vq::orvane::follow_envelopes;

template <typename T>
class EnvelopeFollowersTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EnvelopeFollowersTest, SampleTypes);

/** The buffers of `count` followers over `length` samples, with random inputs, coefficients and states. */
template <typename T>
struct Followers
{
    std::size_t count, length;
    std::vector<T> detector, attack, release, envelope, state;

    Followers(std::size_t followers, std::size_t samples, bool held, std::uint32_t seed)
        : count(followers), length(samples), detector(followers * samples), attack(followers * samples),
          release(followers * samples), envelope(followers * samples, T(-7)), state(followers)
    {
        std::mt19937 generator(seed);
        std::uniform_real_distribution<double> level(-1.0, 1.0);
        std::uniform_real_distribution<double> coefficient(0.5, 0.9999);
        for (std::size_t j = 0; j < count; ++j)
        {
            state[j] = T(std::abs(level(generator)));
            const T heldAttack = T(coefficient(generator));
            const T heldRelease = T(coefficient(generator));
            for (std::size_t k = 0; k < length; ++k)
            {
                const std::size_t i = j * length + k;
                // Bursts and quiet stretches, so both coefficients are in use; now and then exact zeros.
                const double scale = (k / 13 + j) % 3 == 0 ? 1.0 : 0.01;
                detector[i] = k % 17 == 5 ? T(0) : T(level(generator) * scale);
                attack[i] = held ? heldAttack : T(coefficient(generator));
                release[i] = held ? heldRelease : T(coefficient(generator));
            }
        }
    }

    std::vector<EnvelopeRow<T>> rows()
    {
        std::vector<EnvelopeRow<T>> result(count);
        for (std::size_t j = 0; j < count; ++j)
            result[j] = {detector.data() + j * length, attack.data() + j * length, release.data() + j * length,
                         envelope.data() + j * length, &state[j]};
        return result;
    }

    /** One follower after the other, one sample at a time: s := s·g + m·(1 − g), g the attack where m > s. */
    void follow_one_by_one()
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            T s = state[j];
            for (std::size_t k = 0; k < length; ++k)
            {
                const std::size_t i = j * length + k;
                const T m = detector[i] < T(0) ? -detector[i] : detector[i];
                s = m > s ? s * attack[i] + m * (T(1) - attack[i]) : s * release[i] + m * (T(1) - release[i]);
                envelope[i] = s;
            }
            state[j] = s;
        }
    }
};

// Any number of followers (one, a lane's worth, odd counts, more than one pass holds), any length
// (around the lanes), coefficients that move every sample or are held: the same bits as the
// followers run one by one, in both instruction-set forms, envelopes and states alike.
TYPED_TEST(EnvelopeFollowersTest, MatchOneFollowerAtATimeBitForBit)
{
    using T = TypeParam;
    const std::size_t counts[] = {1, 2, 3, 4, 5, 8, 10, 15, 16, 17, 33};
    const std::size_t lengths[] = {0, 1, 3, 7, 64, 333};
    for (const bool avx : {true, false})
        for (const bool held : {false, true})
            for (const std::size_t count : counts)
                for (const std::size_t length : lengths)
                {
                    SCOPED_TRACE(std::to_string(count) + " followers, " + std::to_string(length) + " samples" +
                                 (held ? ", held coefficients" : ", moving coefficients") +
                                 (avx ? "" : ", baseline kernels"));
                    vq::simd::enable_avx_kernels(avx);
                    const auto seed = static_cast<std::uint32_t>(count * 1000 + length);
                    Followers<T> fused(count, length, held, seed);
                    Followers<T> reference(count, length, held, seed);
                    const auto rows = fused.rows();
                    follow_envelopes(rows.data(), rows.size(), length);
                    reference.follow_one_by_one();
                    ASSERT_EQ(fused.envelope, reference.envelope);
                    ASSERT_EQ(fused.state, reference.state);
                }
    vq::simd::enable_avx_kernels(true);
}

// A stream cut into blocks of any length gives the envelopes of one call over it, and no call
// allocates.
TYPED_TEST(EnvelopeFollowersTest, BlocksContinueWhereTheLastEnded)
{
    using T = TypeParam;
    const std::size_t count = 7, length = 301;
    Followers<T> whole(count, length, false, 11);
    Followers<T> pieces(count, length, false, 11);
    auto rows = whole.rows();
    follow_envelopes(rows.data(), count, length);
    rows = pieces.rows();
    const vq::test::AllocationCounter counter;
    for (std::size_t start = 0, step = 1; start < length; start += step, step = step % 23 + 5)
    {
        const std::size_t n = std::min(step, length - start);
        // Each piece's rows point into the whole stream, at this piece.
        for (std::size_t j = 0; j < count; ++j)
        {
            const std::size_t at = j * length + start;
            rows[j].detector = pieces.detector.data() + at;
            rows[j].attack = pieces.attack.data() + at;
            rows[j].release = pieces.release.data() + at;
            rows[j].envelope = pieces.envelope.data() + at;
        }
        follow_envelopes(rows.data(), count, n);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(pieces.envelope, whole.envelope);
    EXPECT_EQ(pieces.state, whole.state);
}

} // namespace
