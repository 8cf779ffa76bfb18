#pragma once

#include "vq/orvane/v3/BandLayout.h"

#include <cstddef>
#include <cstdint>

namespace vq::orvane::v3::parameter {

/**
 * The settings whose change needs a new engine. An engine keeps the record it
 * was built from for its whole life; the plug-in compares records field by
 * field to decide whether to build a new one.
 */
struct Static
{
    /** Host sample rate in Hz: 44100 or 48000 times 1, 2, 4 or 8. */
    std::int32_t sampleRate = 0;
    /** External channels handed to process: 1 or 2 (exactly 2 with topology 1). */
    std::int32_t channels = 0;
    /** 0: left/right processing; 1: centre extraction into side left, side right and centre. */
    std::int32_t topology = 0;
    /** One flag per band in user order (BandLayout); non-zero = the band exists. */
    std::uint8_t bandEnabled[BandLayout::count] = {};
    /** Crossover frequencies in Hz; entry k lies between band k and band k + 1. */
    float crossovers[BandLayout::crossoverCount] = {};
    /** 0 low latency (minimum phase), 1 ultra quality, 2 master quality (double precision). */
    std::int32_t quality = 1;
    /** 0 steep (order 4), 1 gentle (order 2). */
    std::int32_t slope = 0;
};

// The flags padded to a multiple of four, then the crossovers.
static_assert(offsetof(Static, sampleRate) == 0);
static_assert(offsetof(Static, channels) == 4);
static_assert(offsetof(Static, topology) == 8);
static_assert(offsetof(Static, bandEnabled) == 12);
static_assert(offsetof(Static, crossovers) == 12 + (BandLayout::count + 3) / 4 * 4);
static_assert(offsetof(Static, quality) == offsetof(Static, crossovers) + 4 * BandLayout::crossoverCount);
static_assert(offsetof(Static, slope) == offsetof(Static, quality) + 4);
static_assert(sizeof(Static) == offsetof(Static, slope) + 4);

/** Field by field; crossovers compare as floats. */
inline bool operator==(const Static& a, const Static& b)
{
    for (std::size_t i = 0; i < BandLayout::count; ++i)
        if (a.bandEnabled[i] != b.bandEnabled[i])
            return false;
    for (std::size_t i = 0; i < BandLayout::crossoverCount; ++i)
        if (a.crossovers[i] != b.crossovers[i])
            return false;
    return a.sampleRate == b.sampleRate && a.channels == b.channels && a.topology == b.topology &&
           a.quality == b.quality && a.slope == b.slope;
}

inline bool operator!=(const Static& a, const Static& b)
{
    return !(a == b);
}

} // namespace vq::orvane::v3::parameter
