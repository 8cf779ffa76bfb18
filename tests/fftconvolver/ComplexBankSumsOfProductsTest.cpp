/*
 * Checks that vq::fftconvolver::complex_bank_sums_of_products gives, for every pair of input and
 * filter, exactly the result of one complex_sum_of_products call over that pair's terms, in each
 * kernel form the machine supports. Each spectrum is white noise held in one array: its real bins
 * first, then its imaginary bins. The bank call gets pointer tables at bin 0 plus a starting bin.
 * The reference call gets pointers already advanced to that bin. Output j belongs to input j /
 * filters and filter j % filters.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KernelForms.h"
#include "support/Signals.h"
#include "vq/fftconvolver/complex_bank_sums_of_products.h"
#include "vq/fftconvolver/complex_sum_of_products.h"

namespace {

template <typename T>
class ComplexBankSumsOfProductsTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ComplexBankSumsOfProductsTest, SampleTypes);

// The bank's sums equal one complex_sum_of_products per input and filter (checked against
// successive multiply-accumulates in its own test) bit for bit, in every kernel form: bin counts
// around the vector steps and the tiles, one to three inputs (pairs and a single one), one to five
// filters, with and without start values (written over), from bin 0 or a later bin of the arrays
// (the bins before it left alone).
TYPED_TEST(ComplexBankSumsOfProductsTest, EqualsOneSumPerInputAndFilter)
{
    using T = TypeParam;
    for (const vq::simd::Form form : vq::test::supported_kernel_forms())
        for (const std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 127u, 128u, 129u, 257u, 1025u})
            for (const std::size_t inputs : {1u, 2u, 3u})
                for (const std::size_t filters : {1u, 5u})
                    for (const std::size_t count : {0u, 1u, 7u})
                        for (const bool withStart : {false, true})
                            for (const std::size_t first : {0u, 32u})
                            {
                                SCOPED_TRACE("n " + std::to_string(n) + ", inputs " + std::to_string(inputs) +
                                             ", filters " + std::to_string(filters) + ", terms " +
                                             std::to_string(count) + (withStart ? ", start values" : "") +
                                             ", from bin " + std::to_string(first) + ", " + vq::test::form_name(form));
                                const vq::test::KernelFormScope inForm(form);
                                // The seed covers n, inputs, filters, count and withStart but
                                // neither first nor the form, so those cases reuse the same noise.
                                // For example, n 17, inputs 2, filters 5, count 7 with start
                                // values gives 170000 + 2000 + 500 + 70 + 1 = 172571.
                                const auto seed = static_cast<std::uint32_t>(10000 * n + 1000 * inputs +
                                                                             100 * filters + 10 * count + withStart);
                                const std::size_t outputs = inputs * filters;
                                // Every array: `first` bins ahead of the n summed, re then im.
                                const std::size_t length = first + n;
                                std::vector<std::vector<T>> a, b, start;
                                std::vector<const T*> aRe, aIm, bRe, bIm, startRe, startIm;
                                // Filter f's terms are a[f*count] onward and input c's terms are
                                // b[c*count] onward. The seed offsets 3i, 3i+1 and 3i+2 keep a, b
                                // and the start values from sharing a seed for the same index.
                                for (std::size_t i = 0; i < filters * count; ++i)
                                    a.push_back(vq::test::whiteNoise<T>(2 * length, seed + 3 * std::uint32_t(i)));
                                for (std::size_t i = 0; i < inputs * count; ++i)
                                    b.push_back(vq::test::whiteNoise<T>(2 * length, seed + 3 * std::uint32_t(i) + 1));
                                for (std::size_t j = 0; j < outputs; ++j)
                                    start.push_back(
                                        vq::test::whiteNoise<T>(2 * length, seed + 3 * std::uint32_t(j) + 2));
                                for (const auto& spectrum : a)
                                {
                                    aRe.push_back(spectrum.data());
                                    aIm.push_back(spectrum.data() + length);
                                }
                                for (const auto& spectrum : b)
                                {
                                    bRe.push_back(spectrum.data());
                                    bIm.push_back(spectrum.data() + length);
                                }
                                // The pointer vector is taken by value, so the shifted copies
                                // leave aRe and the others at bin 0 for the bank call, which is
                                // given first separately.
                                const auto from = [first](std::vector<const T*> pointers) {
                                    for (const T*& pointer : pointers)
                                        pointer += first;
                                    return pointers;
                                };
                                const std::vector<const T*> aReFrom = from(aRe), aImFrom = from(aIm),
                                                            bReFrom = from(bRe), bImFrom = from(bIm);

                                std::vector<std::vector<T>> expected(outputs), y(outputs);
                                std::vector<T*> yRe, yIm;
                                for (std::size_t j = 0; j < outputs; ++j)
                                {
                                    // For example, with 5 filters output 7 is input 1 and filter
                                    // 2, so its reference uses a terms from 2*count and b terms
                                    // from count.
                                    const std::size_t c = j / filters;
                                    const std::size_t f = j % filters;
                                    // Without start values the output is prefilled with 7. The
                                    // bins before first must keep that 7, while the summed bins
                                    // must be written over.
                                    y[j] = withStart ? start[j] : std::vector<T>(2 * length, T(7));
                                    y[j].push_back(T(-3)); // a guard value the sums must not touch
                                    // The copy is made after the prefill and the guard, so
                                    // comparing whole vectors also checks that the bins before
                                    // first and the guard were left untouched.
                                    expected[j] = y[j];
                                    T* re = expected[j].data() + first;
                                    T* im = expected[j].data() + length + first;
                                    // With start values the reference reads them from the same
                                    // place it writes, summing in place.
                                    vq::fftconvolver::complex_sum_of_products(
                                        n, count, aReFrom.data() + f * count, aImFrom.data() + f * count,
                                        bReFrom.data() + c * count, bImFrom.data() + c * count,
                                        withStart ? re : nullptr, withStart ? im : nullptr, re, im);
                                    yRe.push_back(y[j].data());
                                    yIm.push_back(y[j].data() + length);
                                    // The start tables point at the outputs themselves, so the
                                    // bank also reads its start values from the memory it writes,
                                    // as the reference does.
                                    startRe.push_back(y[j].data());
                                    startIm.push_back(y[j].data() + length);
                                }
                                vq::fftconvolver::complex_bank_sums_of_products(
                                    n, inputs, filters, count, aRe.data(), aIm.data(), bRe.data(), bIm.data(),
                                    withStart ? startRe.data() : nullptr, withStart ? startIm.data() : nullptr,
                                    yRe.data(), yIm.data(), false, first);
                                for (std::size_t j = 0; j < outputs; ++j)
                                    EXPECT_EQ(y[j], expected[j]) << "input " << j / filters << ", filter " << j % filters;
                            }
}

} // namespace
