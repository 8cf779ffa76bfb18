#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KernelForms.h"
#include "vq/orvane/RampedRows.h"

namespace {

using vq::orvane::SampleRamp;

template <typename T>
class RampedRowsTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RampedRowsTest, SampleTypes);

/** Lengths around every form's lanes, and a whole piece. */
constexpr std::size_t lengths[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 33, 512};

template <typename T>
std::vector<T> noise(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    std::vector<T> x(n);
    for (T& v : x)
        v = T(spread(generator));
    return x;
}

template <typename T>
std::vector<T> sample_index(std::size_t offset, std::size_t n)
{
    std::vector<T> index(n);
    for (std::size_t k = 0; k < n; ++k)
        index[k] = T(offset + k);
    return index;
}

/** Equal bit for bit, signed zeros included; the first difference is reported. */
template <typename T>
::testing::AssertionResult sameBits(const std::vector<T>& actual, const std::vector<T>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " samples, expected " << expected.size();
    for (std::size_t k = 0; k < actual.size(); ++k)
        if (std::memcmp(&actual[k], &expected[k], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "sample " << k << ": " << actual[k] << ", expected " << expected[k];
    return ::testing::AssertionSuccess();
}

/**
 * A ramp that is −0 at the block's first sample (start −0, a falling step), whose sign the scalar
 * expression keeps, and ramps that rise, fall and stay.
 */
template <typename T>
std::vector<SampleRamp<T>> ramps()
{
    return {{T(-0.0), T(-0.0004)}, {T(0.25), T(0.001)}, {T(1.5), T(-0.002)}, {T(0.7), T(0)}};
}

// A band's detector input against the band-by-band passes it replaces: the band copied, then each
// weighted band added in a pass of its own. Every form, any number of weighted bands, a piece that
// starts at the block's start, in place and into another row.
TYPED_TEST(RampedRowsTest, AddedRowsMatchOnePassPerBand)
{
    using T = TypeParam;
    const auto rampSet = ramps<T>();
    for (const vq::simd::Form form : vq::test::supported_kernel_forms())
        for (std::size_t otherCount = 0; otherCount <= rampSet.size(); ++otherCount)
            for (const std::size_t n : lengths)
                for (const bool inPlace : {false, true})
                {
                    SCOPED_TRACE(vq::test::form_name(form) + ", " + std::to_string(otherCount) + " bands, " +
                                 std::to_string(n) + " samples" + (inPlace ? ", in place" : ""));
                    const vq::test::KernelFormScope inForm(form);
                    const auto index = sample_index<T>(0, n);
                    // A zero own sample meets the −0 ramp's first, zero product.
                    auto own = noise<T>(n, static_cast<std::uint32_t>(n + 1));
                    if (n > 0)
                        own[0] = T(-0.0);
                    std::vector<std::vector<T>> others;
                    std::vector<const T*> rows;
                    for (std::size_t j = 0; j < otherCount; ++j)
                        others.push_back(noise<T>(n, static_cast<std::uint32_t>(100 * n + j)));
                    for (const auto& other : others)
                        rows.push_back(other.data());

                    std::vector<T> expected = own;
                    for (std::size_t j = 0; j < otherCount; ++j)
                        for (std::size_t k = 0; k < n; ++k)
                            expected[k] += (rampSet[j].start + index[k] * rampSet[j].step) * others[j][k];

                    std::vector<T> output = inPlace ? own : std::vector<T>(n, T(7));
                    vq::orvane::add_ramped_rows(own.data(), rows.data(), rampSet.data(), otherCount, index.data(), n,
                                                output.data());
                    ASSERT_TRUE(sameBits(output, expected));
                }
}

// The channel link against a scalar loop with a separate sum row: one to three channels, a link
// that rises and one that falls, every form.
TYPED_TEST(RampedRowsTest, LinkedRowsMatchAScalarLink)
{
    using T = TypeParam;
    const SampleRamp<T> shares[] = {{T(0.1), T(0.0007)}, {T(0.45), T(-0.0003)}};
    const SampleRamp<T> keeps[] = {{T(0.8), T(-0.0014)}, {T(0.1), T(0.0006)}};
    for (const vq::simd::Form form : vq::test::supported_kernel_forms())
        for (std::size_t channels = 1; channels <= 3; ++channels)
            for (std::size_t r = 0; r < std::size(shares); ++r)
                for (const std::size_t n : lengths)
                {
                    SCOPED_TRACE(vq::test::form_name(form) + ", " + std::to_string(channels) + " channels, ramp " +
                                 std::to_string(r) + ", " + std::to_string(n) + " samples");
                    const vq::test::KernelFormScope inForm(form);
                    const auto index = sample_index<T>(5, n);
                    auto detectors = noise<T>(channels * n, static_cast<std::uint32_t>(7 * n + channels));

                    std::vector<T> expected = detectors;
                    std::vector<T> sum(expected.begin(), expected.begin() + std::ptrdiff_t(n));
                    for (std::size_t c = 1; c < channels; ++c)
                        for (std::size_t k = 0; k < n; ++k)
                            sum[k] += expected[c * n + k];
                    for (std::size_t k = 0; k < n; ++k)
                        sum[k] *= shares[r].start + index[k] * shares[r].step;
                    for (std::size_t c = 0; c < channels; ++c)
                        for (std::size_t k = 0; k < n; ++k)
                            expected[c * n + k] =
                                expected[c * n + k] * (keeps[r].start + index[k] * keeps[r].step) + sum[k];

                    T* rows[3] = {};
                    for (std::size_t c = 0; c < channels; ++c)
                        rows[c] = detectors.data() + c * n;
                    vq::orvane::link_rows(rows, channels, shares[r], keeps[r], index.data(), n);
                    ASSERT_TRUE(sameBits(detectors, expected));
                }
}

// A band's volume into the band total, against a scalar loop: the scaled band stays in its row
// and adds to the total, every form, the −0 ramp included.
TYPED_TEST(RampedRowsTest, RampedVolumeMatchesAScalarLoop)
{
    using T = TypeParam;
    for (const vq::simd::Form form : vq::test::supported_kernel_forms())
        for (const SampleRamp<T>& ramp : ramps<T>())
            for (const std::size_t n : lengths)
            {
                SCOPED_TRACE(vq::test::form_name(form) + ", ramp from " + std::to_string(ramp.start) + ", " +
                             std::to_string(n) + " samples");
                const vq::test::KernelFormScope inForm(form);
                const auto index = sample_index<T>(0, n);
                auto work = noise<T>(n, static_cast<std::uint32_t>(3 * n + 1));
                auto total = noise<T>(n, static_cast<std::uint32_t>(3 * n + 2));
                if (n > 0)
                    total[0] = T(-0.0);

                std::vector<T> expectedWork = work;
                std::vector<T> expectedTotal = total;
                for (std::size_t k = 0; k < n; ++k)
                {
                    expectedWork[k] = work[k] * (ramp.start + index[k] * ramp.step);
                    expectedTotal[k] += expectedWork[k];
                }
                vq::orvane::apply_ramp_and_add(work.data(), total.data(), ramp, index.data(), n);
                ASSERT_TRUE(sameBits(work, expectedWork));
                ASSERT_TRUE(sameBits(total, expectedTotal));
            }
}

} // namespace
