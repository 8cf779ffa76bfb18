#pragma once

#include "fuzz/KeptFuzzInputs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace vq::test {

/**
 * Damages copies of the seeds the way storage and transfer do (flipped bits,
 * cut files) and the way an attacker would (sizes and counts at their extremes,
 * markers changed, structures repeated or spliced from another state), one to
 * four changes per input, from a fixed seed.
 */
class SeedMutator
{
public:
    SeedMutator(std::vector<FuzzInputFile> seedInputs, int seed) : seeds(std::move(seedInputs)), random(seed) {}

    juce::MemoryBlock next()
    {
        auto bytes = pick().bytes;
        for (int changes = random.nextInt({1, 4}); --changes >= 0;)
            change(bytes);
        return bytes;
    }

private:
    const FuzzInputFile& pick() { return seeds[static_cast<size_t>(random.nextInt(static_cast<int>(seeds.size())))]; }

    int position(const juce::MemoryBlock& bytes) { return bytes.isEmpty() ? 0 : random.nextInt(int(bytes.getSize())); }

    void change(juce::MemoryBlock& bytes)
    {
        // Byte values the format gives meaning to: counts, markers, NUL, the sign bit, a continuation byte.
        static const std::uint8_t interesting[] = {0,  1,    2,    3,    4,    5,    6,    7,    8,    9,
                                                   10, 0x3b, 0x7f, 0x80, 0x84, 0xbb, 0xc0, 0xed, 0xf4, 0xff};
        // Compressed integers at their extremes.
        static const std::vector<std::vector<std::uint8_t>> counts = {
            {4, 0xff, 0xff, 0xff, 0x7f}, {4, 0, 0, 0, 0x80}, {0x84, 1, 0, 0, 0},
            {4, 0xff, 0xff, 0xff, 0xff}, {2, 0x00, 0x20},    {5, 1, 0, 0, 0, 0}};
        auto* data = static_cast<std::uint8_t*>(bytes.getData());
        switch (bytes.isEmpty() ? 5 : random.nextInt(9))
        {
        case 0:
            data[position(bytes)] ^= static_cast<std::uint8_t>(1 << random.nextInt(8));
            break;
        case 1:
            data[position(bytes)] = interesting[random.nextInt(int(std::size(interesting)))];
            break;
        case 2:
            data[position(bytes)] = static_cast<std::uint8_t>(random.nextInt(256));
            break;
        case 3:
        {
            const auto& count = counts[static_cast<size_t>(random.nextInt(int(counts.size())))];
            const auto at = static_cast<size_t>(position(bytes));
            for (size_t i = 0; i < count.size() && at + i < bytes.getSize(); ++i)
                data[at + i] = count[i];
            break;
        }
        case 4:
            bytes.removeSection(static_cast<size_t>(position(bytes)), static_cast<size_t>(random.nextInt({1, 65})));
            break;
        case 5:
        {
            juce::MemoryBlock inserted(static_cast<size_t>(random.nextInt({1, 17})));
            random.fillBitsRandomly(inserted.getData(), inserted.getSize());
            bytes.insert(inserted.getData(), inserted.getSize(), static_cast<size_t>(position(bytes)));
            break;
        }
        case 6:
        {
            // A range repeated elsewhere: a child or a property twice, a structure inside itself.
            const auto from = static_cast<size_t>(position(bytes));
            const auto length = std::min<size_t>(bytes.getSize() - from, static_cast<size_t>(random.nextInt({1, 257})));
            const juce::MemoryBlock range(data + from, length);
            bytes.insert(range.getData(), range.getSize(), static_cast<size_t>(position(bytes)));
            break;
        }
        case 7:
        {
            const auto& other = pick().bytes;
            if (other.isEmpty())
                break;
            const auto from = static_cast<size_t>(random.nextInt(int(other.getSize())));
            const auto length = std::min<size_t>(other.getSize() - from, static_cast<size_t>(random.nextInt({1, 513})));
            bytes.insert(static_cast<const char*>(other.getData()) + from, length,
                         static_cast<size_t>(position(bytes)));
            break;
        }
        default:
            bytes.setSize(static_cast<size_t>(position(bytes)));
            break;
        }
    }

    std::vector<FuzzInputFile> seeds;
    juce::Random random;
};

} // namespace vq::test
