#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vq::bench {

/** Uniform white noise in [−amplitude, amplitude] from a fixed seed, so every run measures the same input. */
template <typename T>
std::vector<T> whiteNoise(std::size_t length, std::uint32_t seed, double amplitude = 1.0)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> distribution(-amplitude, amplitude);
    std::vector<T> values(length);
    for (auto& x : values)
        x = static_cast<T>(distribution(generator));
    return values;
}

} // namespace vq::bench
