#pragma once

// What the engine benchmarks run: a stereo record at 48 kHz with every band of the layout at the
// plug-in's default crossovers, every band compressing with link, weighting and make-up gain on, and
// a noise input whose right channel is half correlated with the left.

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace orvane3::bench {

constexpr std::int32_t benchRate = 48000;

inline vq::orvane::v3::parameter::Static stereoRecord(std::int32_t quality)
{
    vq::orvane::v3::parameter::Static r;
    r.sampleRate = benchRate;
    r.channels = 2;
    r.quality = quality;
    for (auto& flag : r.bandEnabled)
        flag = 1;
    for (std::size_t k = 0; k < vq::orvane::v3::BandLayout::crossoverCount; ++k)
        r.crossovers[k] = static_cast<float>(vq::orvane::v3::BandLayout::crossovers[k].defaultHz);
    return r;
}

inline vq::orvane::v3::parameter::Dynamic everyBandCompressing()
{
    using vq::orvane::v3::parameter::Dynamic;
    Dynamic d{};
    for (auto& band : d.bands)
    {
        band.lr = band.centre = band.side = Dynamic::ChannelSet{0.0f, 2.0f, 30.0f, 40.0f, 300.0f, 4.0f, -30.0f, 0};
        band.trimDb = 0.0f;
    }
    d.detection = 0.5f;
    d.channelLink = 0.5f;
    d.weighting = 0.5f;
    d.autoGain = 1;
    return d;
}

/** `length` samples per channel of seeded noise, peak 0.7; right = (left + independent noise) / 2. */
struct StereoNoise
{
    explicit StereoNoise(std::size_t length) : left(length), right(length)
    {
        std::mt19937 generator(42);
        std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
        for (std::size_t k = 0; k < length; ++k)
        {
            left[k] = noise(generator);
            right[k] = 0.5f * left[k] + 0.5f * noise(generator);
        }
    }

    std::vector<float> left;
    std::vector<float> right;
};

} // namespace orvane3::bench
