/*
 * Checks vq::fftconvolver::Buffer for float and double. A resize that changes the length allocates
 * exactly once, and a resize to the same length allocates nothing and keeps the same array. Each
 * resize leaves 16-byte-aligned storage filled with zeros. An empty, zero-length or released
 * buffer has a null data pointer and size 0, and moving a buffer hands its array over and leaves
 * the source empty.
 */
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "vq/fftconvolver/Buffer.h"

namespace {

using vq::fftconvolver::Buffer;

template <typename T>
bool aligned16(const T* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

template <typename T>
bool allZero(const Buffer<T>& buffer)
{
    for (std::size_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] != T(0))
            return false;
    return true;
}

template <typename T>
void fill(Buffer<T>& buffer, T value)
{
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = value;
}

template <typename T>
class BufferTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BufferTest, SampleTypes);

TYPED_TEST(BufferTest, ResizeAllocatesOnlyWhenTheLengthChangesAndAlwaysLeavesZeros)
{
    Buffer<TypeParam> buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);

    // Each length differs from the previous one, so the first resize in each pass must allocate
    // once.
    for (const std::size_t length : {1u, 3u, 1024u, 1025u, 2048u})
    {
        SCOPED_TRACE("length " + std::to_string(length));
        {
            // The counter's scope encloses only the resize, so only the resize's allocations are
            // counted.
            const vq::test::AllocationCounter counter;
            buffer.resize(length);
            EXPECT_EQ(counter.allocations(), 1u);
        }
        ASSERT_EQ(buffer.size(), length);
        EXPECT_TRUE(aligned16(buffer.data()));
        EXPECT_TRUE(allZero(buffer));

        // Filling with 7 first means the later zero check proves that a same-length resize clears
        // the values. Otherwise it would only show that fresh memory started at zero.
        fill(buffer, TypeParam(7));
        const TypeParam* before = buffer.data();
        {
            const vq::test::AllocationCounter counter;
            buffer.resize(length);
            EXPECT_EQ(counter.allocations(), 0u);
        }
        EXPECT_EQ(buffer.data(), before);
        EXPECT_TRUE(allZero(buffer));

        fill(buffer, TypeParam(7));
        buffer.zero();
        EXPECT_TRUE(allZero(buffer));
    }

    // Shrinking to zero must give up the array, not just report size 0.
    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
    buffer.zero(); // nothing to do on an empty buffer

    buffer.resize(16);
    buffer.release();
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
}

TYPED_TEST(BufferTest, MovingHandsTheArrayOver)
{
    Buffer<TypeParam> source;
    source.resize(100);
    source[99] = TypeParam(5);
    const TypeParam* array = source.data();

    Buffer<TypeParam> moved(std::move(source));
    EXPECT_EQ(moved.data(), array);
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_EQ(moved[99], TypeParam(5));
    EXPECT_EQ(source.data(), nullptr); // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_EQ(source.size(), 0u);

    Buffer<TypeParam> target;
    target.resize(8);
    target = std::move(moved);
    EXPECT_EQ(target.data(), array);
    EXPECT_EQ(target.size(), 100u);
    EXPECT_EQ(moved.data(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.size(), 0u);
}

} // namespace
