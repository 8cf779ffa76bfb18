/*
 * Builds repeatable test inputs: seeded noise, sines, impulses and block splittings, each a fresh
 * vector. The same seed and arguments give the same output on each run.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vq::test {

/** Uniform white noise in [−amplitude, amplitude] from a fixed seed. */
template <typename T>
std::vector<T> whiteNoise(std::size_t length, std::uint32_t seed, double amplitude = 1.0)
{
    // The seed alone fixes the sequence, so a failing case can be replayed.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> distribution(-amplitude, amplitude);
    std::vector<T> signal(length);
    for (auto& x : signal)
        x = static_cast<T>(distribution(generator));
    return signal;
}

/** amplitude·sin(2π·frequency·k/rate + phase). */
template <typename T>
std::vector<T> sine(std::size_t length, double frequency, double rate, double amplitude = 1.0, double phase = 0.0)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    std::vector<T> signal(length);
    for (std::size_t k = 0; k < length; ++k)
        signal[k] = static_cast<T>(amplitude * std::sin(twoPi * frequency * static_cast<double>(k) / rate + phase));
    return signal;
}

/** `length` zeros but a 1 at `position`. */
template <typename T>
std::vector<T> unitImpulse(std::size_t length, std::size_t position)
{
    std::vector<T> impulse(length, T(0));
    // position must be below length; nothing checks it.
    impulse[position] = T(1);
    return impulse;
}

/** Random block lengths in [minLength, maxLength] that add up to exactly `total`. */
inline std::vector<std::size_t> randomSplits(std::size_t total, std::uint32_t seed, std::size_t minLength,
                                             std::size_t maxLength)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::size_t> distribution(minLength, maxLength);
    std::vector<std::size_t> splits;
    std::size_t done = 0;
    while (done < total)
    {
        // The last block is clipped to what remains, so it can be shorter than minLength: total 10
        // with lengths 4 to 6 can draw 6, then 5, clipped to 4. A total of 0 gives no blocks.
        const std::size_t length = std::min(distribution(generator), total - done);
        splits.push_back(length);
        done += length;
    }
    return splits;
}

} // namespace vq::test
