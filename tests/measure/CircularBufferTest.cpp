#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "vq/audio/measure/CircularBuffer.h"

namespace {

template <typename T>
class CircularBufferTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CircularBufferTest, SampleTypes);

TYPED_TEST(CircularBufferTest, ReadsBackwardsFromTheSlotTheNextPushOverwrites)
{
    vq::audio::measure::CircularBuffer<TypeParam> buffer(4);
    ASSERT_EQ(buffer.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.at(i), TypeParam(0));

    // Six pushes into four slots: 3, 4, 5, 6 remain, 3 is the next to go.
    for (int value = 1; value <= 6; ++value)
        buffer.push(TypeParam(value));
    const TypeParam expected[] = {3, 6, 5, 4}; // at(0) oldest, at(1) newest, then backwards
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.at(i), expected[i]) << "index " << i;

    buffer.clear();
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.at(i), TypeParam(0));
    // Clearing keeps the write position: the next push still lands after 6's slot.
    buffer.push(TypeParam(7));
    EXPECT_EQ(buffer.at(1), TypeParam(7));
    EXPECT_EQ(buffer.at(0), TypeParam(0));
}

TYPED_TEST(CircularBufferTest, RefusesIndicesBeyondItsSize)
{
    const vq::audio::measure::CircularBuffer<TypeParam> buffer(3);
    try
    {
        (void)buffer.at(3);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_EQ(std::string(error.what()), "CircularBuffer: index out of range");
    }
}

} // namespace
