// The state readers under a seeded mutation loop: a bounded number of damaged copies of the seed states (bit
// flips, bytes set to values the format gives meaning to, huge counts, insertions, cuts, repeated and spliced
// ranges) each go through SafeTreeReader, a host restore and a preset load, and every one must leave a sound
// state (fuzz/StateFuzzInput.h). The seeds and every input that ever crashed, hung or poisoned the plug-in are
// kept in tests/fuzz and run first. The libFuzzer target (scripts/fuzz) runs the same checks for longer.
#include "ScopedHome.h"
#include "fuzz/StateFuzzInput.h"
#include "jp/SafeTreeReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#ifndef ORVANE3_FUZZ_DIR
#error "ORVANE3_FUZZ_DIR names the folder of the seeds and the regression inputs"
#endif

namespace {

struct Input
{
    juce::String name;
    juce::MemoryBlock bytes;
};

std::vector<Input> inputsIn(const char* folder)
{
    std::vector<Input> inputs;
    for (const auto& file : juce::File(ORVANE3_FUZZ_DIR)
                                .getChildFile(folder)
                                .findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        Input input{file.getFileName(), {}};
        file.loadFileAsData(input.bytes);
        inputs.push_back(std::move(input));
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

/**
 * Damages copies of the seeds the way storage and transfer do (flipped bits,
 * cut files) and the way an attacker would (sizes and counts at their extremes,
 * markers changed, structures repeated or spliced from another state), one to
 * four changes per input, from a fixed seed.
 */
class Mutator
{
public:
    Mutator(std::vector<Input> seedInputs, int seed) : seeds(std::move(seedInputs)), random(seed) {}

    juce::MemoryBlock next()
    {
        auto bytes = pick().bytes;
        for (int changes = random.nextInt({1, 4}); --changes >= 0;)
            change(bytes);
        return bytes;
    }

private:
    const Input& pick() { return seeds[static_cast<size_t>(random.nextInt(static_cast<int>(seeds.size())))]; }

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

    std::vector<Input> seeds;
    juce::Random random;
};

class StateFuzzTest : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
    vq::test::StateFuzzInput input;
};

} // namespace

TEST_F(StateFuzzTest, EveryKeptInputLeavesASoundState)
{
    auto inputs = inputsIn("corpus");
    const auto regressions = inputsIn("regressions");
    ASSERT_GE(inputs.size(), 5u);
    ASSERT_GE(regressions.size(), 7u);
    inputs.insert(inputs.end(), regressions.begin(), regressions.end());
    for (const auto& i : inputs)
        EXPECT_EQ(input.run(static_cast<const std::uint8_t*>(i.bytes.getData()), i.bytes.getSize()), "") << i.name;
}

TEST_F(StateFuzzTest, MutatedSeedsLeaveASoundState)
{
    // 2000 inputs take about three seconds of processor time in a release build; the sanitizer builds, five to
    // fifteen times slower, run a fifth of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int cases = 400;
#else
    constexpr int cases = 2000;
#endif
    Mutator mutator(inputsIn("corpus"), 20251213);
    const auto start = std::chrono::steady_clock::now();
    int refused = 0;
    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = mutator.next();
        const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
        refused += !vq::jp::SafeTreeReader::read(data, bytes.getSize(), "Orvane3").isValid();
        const auto problem = input.run(data, bytes.getSize());
        ASSERT_EQ(problem, "") << "case " << i << ", input (base64) " << bytes.toBase64Encoding();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // Both kinds must be well represented: inputs the reader refuses and inputs it installs.
    EXPECT_GT(refused, cases / 10);
    EXPECT_LT(refused, cases - cases / 20);
    RecordProperty("cases", cases);
    RecordProperty("refused", refused);
    RecordProperty("seconds", juce::String(seconds.count(), 2).toStdString());
}
