#pragma once

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"
#include "vq/orvane/v3/Interface.h"
#include "vq/orvane/v3/Processor.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vq::test {

using orvane::v3::parameter::Dynamic;
using orvane::v3::parameter::Static;

/** Band-output channels of a stereo engine: two per band of the layout, as Interface::process takes them. */
constexpr std::size_t bandChannels = 2 * orvane::v3::BandLayout::count;
static_assert(orvane::v3::BandLayout::count <= 8, "engineRecord's band mask holds one bit per band");

/**
 * A record for `rate` and `quality`: bands on where `enabledMask` has their bit (band b: bit b), the crossovers
 * given, any beyond them at the layout's defaults.
 */
inline Static engineRecord(std::int32_t rate, std::int32_t quality, std::int32_t channels = 2,
                           std::uint8_t enabledMask = 0x1f, std::vector<float> crossovers = {100, 1000, 5000, 10000})
{
    Static r;
    r.sampleRate = rate;
    r.channels = channels;
    r.quality = quality;
    for (std::size_t b = 0; b < orvane::v3::BandLayout::count; ++b)
        r.bandEnabled[b] = (enabledMask >> b) & 1u;
    for (std::size_t i = 0; i < orvane::v3::BandLayout::crossoverCount; ++i)
        r.crossovers[i] =
            i < crossovers.size() ? crossovers[i] : static_cast<float>(orvane::v3::BandLayout::crossovers[i].defaultHz);
    return r;
}

/**
 * An engine of sample type T at any quality (the factory ties the type to the quality), set up for
 * host blocks of up to `maximumBlockSize` samples.
 */
template <typename T>
std::shared_ptr<orvane::v3::Processor<T>>
buildTyped(const Static& record, std::uint32_t maximumBlockSize = orvane::v3::Constructor::defaultMaximumBlockSize)
{
    auto engine = std::make_shared<orvane::v3::Processor<T>>();
    EXPECT_TRUE(engine->initialize(record, maximumBlockSize));
    return engine;
}

/** Block length of the centre extraction (and of the regrouping in front of the engine) at a host rate. */
inline std::uint32_t centreBlock(std::int32_t rate)
{
    return rate % 48000 == 0 ? 1024u * (rate / 48000) : 1024u * (rate / 44100);
}

/** Unity everywhere: ratio 1, threshold 0 dB, volumes, trims and gains 0 dB, nothing linked or weighted. */
inline Dynamic neutralSettings()
{
    Dynamic d{};
    for (auto& band : d.bands)
    {
        band.lr = band.centre = band.side = Dynamic::ChannelSet{0.0f, 5.0f, 50.0f, 50.0f, 500.0f, 1.0f, 0.0f, 0};
        band.trimDb = 0.0f;
    }
    d.detection = 0.5f;
    return d;
}

/** The same settings for every band and channel group. */
inline void setAllBands(Dynamic& d, float ratio, float thresholdDb, float volumeDb = 0.0f)
{
    for (auto& band : d.bands)
        for (auto* set : {&band.lr, &band.centre, &band.side})
        {
            set->ratio = ratio;
            set->thresholdDb = thresholdDb;
            set->volumeDb = volumeDb;
        }
}

/** Applies `settings` at once: set_dynamic, then reset so no control ramps from its start-up value. */
inline void prime(orvane::v3::Interface& engine, const Dynamic& settings)
{
    engine.set_dynamic(settings);
    engine.reset();
}

/** What one run through an engine gave: main channels and the band-output channels (bandChannels). */
struct EngineRun
{
    std::vector<std::vector<float>> main;
    std::vector<std::vector<float>> bands;
};

/**
 * Feeds `input` (one signal per channel) to the engine in blocks of the given
 * lengths, calling set_dynamic before every block, and collects the outputs.
 */
inline EngineRun runEngine(orvane::v3::Interface& engine, const std::vector<std::vector<float>>& input,
                           const std::vector<std::size_t>& blocks, const Dynamic& settings)
{
    const std::size_t total = input[0].size();
    EngineRun run{input, std::vector<std::vector<float>>(bandChannels, std::vector<float>(total, 0.0f))};
    std::size_t offset = 0;
    for (std::size_t length : blocks)
    {
        float* io[2] = {run.main[0].data() + offset, run.main.size() > 1 ? run.main[1].data() + offset : nullptr};
        float* bandOutputs[bandChannels];
        for (std::size_t i = 0; i < bandChannels; ++i)
            bandOutputs[i] = run.bands[i].data() + offset;
        engine.set_dynamic(settings);
        engine.process(io, bandOutputs, static_cast<std::uint32_t>(length));
        offset += length;
    }
    return run;
}

/** `x` delayed by `delay` samples (zeros in front, same length) and scaled by `gain` in double. */
inline std::vector<float> delayed(const std::vector<float>& x, std::size_t delay, double gain = 1.0)
{
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t k = delay; k < x.size(); ++k)
        y[k] = static_cast<float>(gain * double(x[k - delay]));
    return y;
}

inline std::vector<std::size_t> fixedBlocks(std::size_t total, std::size_t length)
{
    std::vector<std::size_t> blocks(total / length, length);
    if (total % length != 0)
        blocks.push_back(total % length);
    return blocks;
}

} // namespace vq::test
