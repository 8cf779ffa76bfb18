/*
 * Checks the storage rules of SplitComplex for float and double. A resize to a new length
 * allocates (AllocationCounter counts the allocations) and leaves every bin zero. A resize to the
 * current length only zeroes. Both arrays come out 16-byte aligned. A resize to 0 and release both
 * leave a null, empty spectrum. Moving hands the arrays over and empties the source.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "vq/fftconvolver/SplitComplex.h"

namespace {

using vq::fftconvolver::SplitComplex;

template <typename T>
bool allZero(const SplitComplex<T>& spectrum)
{
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        if (spectrum.re()[k] != T(0) || spectrum.im()[k] != T(0))
            return false;
    return true;
}

// Puts non-zero values in every bin, so a later allZero proves that the zeroing actually happened.
template <typename T>
void fill(SplitComplex<T>& spectrum)
{
    for (std::size_t k = 0; k < spectrum.size(); ++k)
    {
        spectrum.re()[k] = T(1);
        spectrum.im()[k] = T(-1);
    }
}

template <typename T>
class SplitComplexTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SplitComplexTest, SampleTypes);

TYPED_TEST(SplitComplexTest, ResizeLeavesZeroBinsAndReallocatesOnlyOnANewLength)
{
    SplitComplex<TypeParam> spectrum;
    EXPECT_EQ(spectrum.size(), 0u);

    {
        const vq::test::AllocationCounter counter;
        spectrum.resize(1025);
        EXPECT_EQ(counter.allocations(), 2u);
    }
    ASSERT_EQ(spectrum.size(), 1025u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(spectrum.re()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(spectrum.im()) % 16, 0u);
    EXPECT_TRUE(allZero(spectrum));

    fill(spectrum);
    {
        const vq::test::AllocationCounter counter;
        // The length is the same, so the arrays are kept and only cleared, and no allocation is
        // counted.
        spectrum.resize(1025);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_TRUE(allZero(spectrum));

    fill(spectrum);
    spectrum.zero();
    EXPECT_TRUE(allZero(spectrum));

    // A shrink to 513 also comes out zeroed, even though it follows zero() on the same arrays.
    spectrum.resize(513);
    EXPECT_EQ(spectrum.size(), 513u);
    EXPECT_TRUE(allZero(spectrum));

    // A length of 0 releases the arrays rather than keeping empty ones, so both pointers are null.
    spectrum.resize(0);
    EXPECT_EQ(spectrum.size(), 0u);
    EXPECT_EQ(spectrum.re(), nullptr);
    EXPECT_EQ(spectrum.im(), nullptr);

    spectrum.resize(4);
    spectrum.release();
    EXPECT_EQ(spectrum.size(), 0u);
    EXPECT_EQ(spectrum.re(), nullptr);
    EXPECT_EQ(spectrum.im(), nullptr);
}

TYPED_TEST(SplitComplexTest, MovingLeavesTheSourceEmpty)
{
    SplitComplex<TypeParam> source;
    source.resize(9);
    const TypeParam* re = source.re();

    // The moved-to object owns the same arrays, which the unchanged re pointer shows.
    SplitComplex<TypeParam> moved(std::move(source));
    EXPECT_EQ(moved.size(), 9u);
    EXPECT_EQ(moved.re(), re);
    EXPECT_EQ(source.size(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_EQ(source.re(), nullptr);

    SplitComplex<TypeParam> target;
    target.resize(3);
    // Move assignment over a target that already holds 3 bins replaces them with the 9-bin arrays
    // and empties moved.
    target = std::move(moved);
    EXPECT_EQ(target.size(), 9u);
    EXPECT_EQ(target.re(), re);
    EXPECT_EQ(moved.size(), 0u); // NOLINT(bugprone-use-after-move)
}

} // namespace
