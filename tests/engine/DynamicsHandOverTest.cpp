// One engine taking over the dynamics state of the engine it replaces (carry_dynamics_from), after it has
// run beside it for its fill length: against an engine with the same settings that has always run.
#include "EngineHarness.h"
#include "support/Signals.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using vq::orvane::v3::Interface;
using vq::test::Dynamic;
using vq::test::Static;

constexpr std::int32_t rate = 48000;
constexpr std::size_t blockLength = 256;

/** Every band compresses the test noise, with times slow enough that dynamics at rest would take seconds to catch up.
 */
Dynamic compressing()
{
    Dynamic d = vq::test::neutralSettings();
    vq::test::setAllBands(d, 6.0f, -50.0f);
    for (auto& band : d.bands)
        for (auto* set : {&band.lr, &band.centre, &band.side})
        {
            set->attackMinMs = 300.0f;
            set->attackMaxMs = 800.0f;
            set->releaseMinMs = 1000.0f;
            set->releaseMaxMs = 2000.0f;
        }
    d.weighting = 0.5f;
    return d;
}

std::shared_ptr<Interface> build(const Static& record)
{
    auto engine = vq::orvane::v3::Constructor{}(record);
    EXPECT_NE(engine, nullptr);
    if (engine != nullptr)
        vq::test::prime(*engine, compressing());
    return engine;
}

Static record(std::int32_t quality, std::uint8_t bands = 0x1f, std::int32_t topology = 0,
              std::vector<float> crossovers = {160, 800, 4000, 11000}, std::int32_t slope = 0)
{
    Static r = vq::test::engineRecord(rate, quality, 2, bands, std::move(crossovers));
    r.topology = topology;
    r.slope = slope;
    return r;
}

/** Stereo noise, the channels independent and of different levels (centre/side gets a centre). */
std::vector<std::vector<float>> noise(std::size_t length)
{
    auto left = vq::test::whiteNoise<float>(length, 71u, 0.3);
    auto right = vq::test::whiteNoise<float>(length, 72u, 0.15);
    for (std::size_t k = 0; k < length; ++k)
        right[k] += 0.5f * left[k];
    return {left, right};
}

/** Feeds samples [from, to) of `input` to the engine in blocks; the outputs go to `output` (same shape). */
void feed(Interface& engine, const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output,
          std::size_t from, std::size_t to)
{
    std::vector<std::vector<float>> bands(vq::test::bandChannels, std::vector<float>(blockLength));
    for (std::size_t start = from; start < to; start += blockLength)
    {
        const std::size_t length = std::min(blockLength, to - start);
        for (std::size_t c = 0; c < 2; ++c)
            std::copy(input[c].begin() + start, input[c].begin() + start + length, output[c].begin() + start);
        float* io[2] = {output[0].data() + start, output[1].data() + start};
        float* bandOutputs[vq::test::bandChannels];
        for (std::size_t i = 0; i < vq::test::bandChannels; ++i)
            bandOutputs[i] = bands[i].data();
        engine.set_dynamic(compressing());
        engine.process(io, bandOutputs, static_cast<std::uint32_t>(length));
    }
}

/** Envelope of every enabled band (by identity LF … HF) and internal channel; NaN where the band is off. */
std::vector<std::vector<double>> envelopes(const Interface& engine)
{
    std::vector<std::vector<double>> result(5);
    auto collect = [&](const auto& processor) {
        const auto& record = processor.static_parameters();
        std::size_t position = 0;
        for (int b = 0; b < 5; ++b)
        {
            if (record.bandEnabled[b] == 0)
                continue;
            for (const auto& detector : processor.band_states()[position].detector_channels())
                result[b].push_back(double(detector.envelope));
            ++position;
        }
    };
    if (const auto* single = dynamic_cast<const vq::orvane::v3::Processor<float>*>(&engine))
        collect(*single);
    else if (const auto* twice = dynamic_cast<const vq::orvane::v3::Processor<double>*>(&engine))
        collect(*twice);
    return result;
}

/** The automatic time control's attack and release controls at the end of the last engine block, channel by channel. */
std::vector<double> lastControls(const Interface& engine)
{
    std::vector<double> controls;
    auto collect = [&](const auto& processor) {
        const std::size_t channels = processor.internal_channels();
        // The last stretch of an engine block run: a host block, or in centre mode a piece of a block of
        // the regrouping. The controls are those of its last piece of the band stages.
        const std::size_t hostSamples = channels == 3 ? processor.piece_length() : blockLength;
        const std::size_t length = hostSamples * processor.oversampling();
        const std::size_t piece = vq::orvane::BandState<float>::pieceLength;
        const std::size_t last = length % piece == 0 ? std::min(length, piece) : length % piece;
        EXPECT_GE(processor.attack_controls().size(), channels * last);
        for (std::size_t c = 0; c < channels; ++c)
        {
            controls.push_back(double(processor.attack_controls()[c * last + last - 1]));
            controls.push_back(double(processor.release_controls()[c * last + last - 1]));
        }
    };
    if (const auto* single = dynamic_cast<const vq::orvane::v3::Processor<float>*>(&engine))
        collect(*single);
    else if (const auto* twice = dynamic_cast<const vq::orvane::v3::Processor<double>*>(&engine))
        collect(*twice);
    return controls;
}

struct HandOverCase
{
    const char* name;
    Static from;
    Static to;
};

} // namespace

// The old engine and one with the new settings run from the start; the new engine joins after 1 s, runs its
// fill length and a probe beside the old one, and takes over. Its envelopes must be those the always-running
// engine with its settings has reached (within 1 dB), and its time control must give the same controls.
TEST(DynamicsHandOver, TheNewEngineStartsWhereAnEngineWithItsSettingsStands)
{
    const std::vector<HandOverCase> cases{
        {"same settings", record(1), record(1)},
        {"band off", record(1), record(1, 0b10111)},
        {"band on", record(1, 0b10101), record(1)},
        {"lowest band on", record(1, 0b11110), record(1)},
        {"crossover", record(1), record(1, 0x1f, 0, {160, 1600, 4000, 11000})},
        {"slope", record(1), record(1, 0x1f, 0, {160, 800, 4000, 11000}, 1)},
        {"quality float to double", record(1), record(2)},
        {"quality double to float", record(2), record(1)},
        {"quality to low latency", record(1), record(0)},
        {"left/right to centre/side", record(1), record(1, 0x1f, 1)},
        {"centre/side to left/right", record(1, 0x1f, 1), record(1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto old = build(c.from);
        auto settled = build(c.to);
        auto fresh = build(c.to);
        ASSERT_TRUE(old && settled && fresh);

        const std::size_t joinAt = 188 * blockLength; // about 1 s
        const std::size_t fill = static_cast<std::size_t>(fresh->fill_length());
        ASSERT_GE(fill, static_cast<std::size_t>(fresh->latency()));
        const std::size_t probeAt = joinAt + (fill + blockLength - 1) / blockLength * blockLength;
        const std::size_t carryAt = probeAt + 10 * blockLength;
        // Then one more engine block: in centre mode a block of the regrouping, whose pieces run as they play.
        const std::size_t end = carryAt + (c.to.topology == 1 ? 1024 : blockLength);
        const auto input = noise(end);
        auto oldOut = input, settledOut = input, freshOut = input;

        feed(*old, input, oldOut, 0, probeAt);
        feed(*settled, input, settledOut, 0, carryAt);
        feed(*fresh, input, freshOut, joinAt, probeAt);
        old->start_level_probe();
        fresh->start_level_probe();
        feed(*old, input, oldOut, probeAt, carryAt);
        feed(*fresh, input, freshOut, probeAt, carryAt);
        fresh->carry_dynamics_from(*old);

        const auto expected = envelopes(*settled);
        const auto carried = envelopes(*fresh);
        for (int b = 0; b < 5; ++b)
        {
            ASSERT_EQ(carried[b].size(), expected[b].size()) << "band " << b;
            for (std::size_t ch = 0; ch < expected[b].size(); ++ch)
            {
                ASSERT_GT(expected[b][ch], 0.0);
                EXPECT_NEAR(20.0 * std::log10(carried[b][ch] / expected[b][ch]), 0.0, 1.0)
                    << "band " << b << ", channel " << ch;
            }
        }

        // One more engine block each: the time controls of the engine that took over match the settled ones.
        feed(*settled, input, settledOut, carryAt, end);
        feed(*fresh, input, freshOut, carryAt, end);
        const auto settledControls = lastControls(*settled);
        const auto freshControls = lastControls(*fresh);
        ASSERT_EQ(freshControls.size(), settledControls.size());
        for (std::size_t k = 0; k < freshControls.size(); ++k)
            EXPECT_NEAR(freshControls[k], settledControls[k], 0.05) << "control " << k;
    }
}

// Taking over from an identical engine after the fill length leaves nothing to tell the two apart: once the
// blocks processed before the take-over have left it (its latency at most), the new engine's output is the
// old one's (up to the rounding of a differently cut convolution).
TEST(DynamicsHandOver, AfterTakingOverFromAnIdenticalEngineBothSoundTheSame)
{
    for (const auto& r : {record(1), record(2), record(0, 0x1f, 1)})
    {
        SCOPED_TRACE(::testing::Message() << "quality " << r.quality << ", topology " << r.topology);
        auto old = build(r);
        auto fresh = build(r);
        ASSERT_TRUE(old && fresh);
        const std::size_t joinAt = 100 * blockLength;
        const std::size_t carryAt =
            joinAt + (static_cast<std::size_t>(fresh->fill_length()) + blockLength - 1) / blockLength * blockLength;
        const std::size_t end = carryAt + 100 * blockLength;
        const std::size_t comparedFrom = carryAt + static_cast<std::size_t>(fresh->latency());
        const auto input = noise(end);
        auto oldOut = input, freshOut = input;
        feed(*old, input, oldOut, 0, carryAt);
        feed(*fresh, input, freshOut, joinAt, carryAt);
        fresh->carry_dynamics_from(*old);
        feed(*old, input, oldOut, carryAt, end);
        feed(*fresh, input, freshOut, carryAt, end);

        double largest = 0.0, difference = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t k = comparedFrom; k < end; ++k)
            {
                largest = std::max(largest, std::abs(double(oldOut[ch][k])));
                difference = std::max(difference, std::abs(double(freshOut[ch][k]) - oldOut[ch][k]));
            }
        EXPECT_GT(largest, 0.01);
        EXPECT_LE(difference, 1e-4 * largest);
    }
}
