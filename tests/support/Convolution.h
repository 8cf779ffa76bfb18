#pragma once

#include <cstddef>
#include <vector>

namespace vq::test {

/**
 * y[t] = Σ_k taps[k]·input[t − k] over the whole stream (zeros before it) for
 * t = 0, step, 2·step … below input.size(): every sum formed in long double,
 * then rounded to double.
 */
template <typename Tap, typename Sample>
std::vector<double> directConvolution(const std::vector<Tap>& taps, const std::vector<Sample>& input,
                                      std::size_t step = 1)
{
    std::vector<double> output;
    output.reserve((input.size() + step - 1) / step);
    for (std::size_t t = 0; t < input.size(); t += step)
    {
        long double sum = 0.0L;
        for (std::size_t k = 0; k < taps.size() && k <= t; ++k)
            sum += static_cast<long double>(taps[k]) * static_cast<long double>(input[t - k]);
        output.push_back(static_cast<double>(sum));
    }
    return output;
}

} // namespace vq::test
