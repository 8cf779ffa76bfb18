#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/parameter/Static.h"

namespace orvane3::render {

/** How the renderer cuts the file into host blocks. */
struct BlockPlan
{
    /** The longest fixed block length accepted: 2^20 frames. */
    static constexpr std::uint32_t longestLength = 1048576;

    /** Fixed host block length, 1 to longestLength; ignored when `random` is set. */
    std::uint32_t length = 512;
    /** Reproducible random lengths from 1 to 4096 drawn from `seed`. */
    bool random = false;
    std::uint32_t seed = 0;
};

using BandFlags = std::array<std::uint8_t, vq::orvane::v3::BandLayout::count>;
using Crossovers = std::array<float, vq::orvane::v3::BandLayout::crossoverCount>;

constexpr BandFlags all_bands_enabled()
{
    BandFlags flags{};
    for (auto& flag : flags)
        flag = 1;
    return flags;
}

constexpr Crossovers default_crossovers()
{
    Crossovers crossovers{};
    for (std::size_t k = 0; k < crossovers.size(); ++k)
        crossovers[k] = static_cast<float>(vq::orvane::v3::BandLayout::crossovers[k].defaultHz);
    return crossovers;
}

/** Everything the command line of orvane3-render says. */
struct RenderOptions
{
    std::string input;
    std::string output;

    std::int32_t quality = 1;
    std::int32_t slope = 0;
    std::int32_t topology = 0;
    /** One flag per band (BandLayout); all set. */
    BandFlags bandEnabled = all_bands_enabled();
    /** Hz; BandLayout's defaults. */
    Crossovers crossovers = default_crossovers();

    /** The --set assignments, FIELD=VALUE, in command-line order. */
    std::vector<std::string> assignments;

    BlockPlan blocks;
    /** Milliseconds a per-block control glides over to a new value; 0: over each engine block. */
    float glideMs = 0.0f;
    /** The longest glide accepted, in milliseconds. */
    static constexpr float longestGlideMs = 1000.0f;
    bool compensate = false;
    std::string bandOutputPrefix;
    bool bench = false;
    std::string metersCsv;
    bool help = false;
};

/** The usage text printed by --help and after a usage error. */
const char* usage();

/**
 * Parses the arguments after the program name. Options may come before or
 * after INPUT and OUTPUT, as "--name value" or "--name=value". Returns false
 * with a message in `error` on anything it does not understand.
 */
bool parse_render_options(const std::vector<std::string>& arguments, RenderOptions& options, std::string& error);

/** The static record for an input of `sampleRate` Hz and `channels` channels. */
vq::orvane::v3::parameter::Static make_static_record(const RenderOptions& options, std::int32_t sampleRate,
                                                     std::int32_t channels);

} // namespace orvane3::render
